// The preview window: its controls, and the page marks it draws over the open-sound image.
#include "processing/option.h"
#include "engine/ui/image_control.h"
#include "processing/ui/preview.h"
#include "store/dataform.h"
#include "support/testdb.h"

#include <QPushButton>
#include <QApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Each test runs with no DataForm, no taper hook, and a fresh option block installed as the global
// option.
class PreviewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        DataForm = nullptr;
        Toption::taperBuilder = nullptr;
        block = std::make_unique<Toption>();
        option = block.get();
    }
    void TearDown() override
    {
        // The global is cleared before the block is destroyed, so it never points at a freed
        // block.
        option = nullptr;
        block.reset();
    }
    // Columns of the picture that hold a blue pixel in row y.
    static std::vector<int> blueColumns(const QImage& im, int y)
    {
        // Only exact pure blue counts; the grey background and any other shade are ignored.
        std::vector<int> xs;
        for (int x = 0; x < im.width(); ++x)
            if (im.pixel(x, y) == qRgb(0, 0, 255))
                xs.push_back(x);
        return xs;
    }
    testdb::ScopedHome home;
    std::unique_ptr<Toption> block;
};

TEST_F(PreviewTest, AHiddenWindowWithAHiddenButton)
{
    TpreviewSound w;
    EXPECT_EQ(w.windowTitle(), "Preview Sound");
    EXPECT_FALSE(w.isVisible());
    EXPECT_EQ(w.size(), QSize(912, 140));
    auto* image = w.findChild<TImageControl*>("Image1");
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->size(), QSize(833, 124));
    auto* button = w.findChild<QPushButton*>("Button1");
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), "Button1");
    EXPECT_EQ(button->size(), QSize(25, 25));
    EXPECT_TRUE(button->isHidden());
    // The engine has no sound at construction: the reader opened nothing.
    EXPECT_FALSE(w.reader.IsOpen());
}

TEST_F(PreviewTest, ThePageIsMarkedOnTheOpenSoundImage)
{
    TImageControl source;
    QImage picture(833, 124, QImage::Format_RGB32);
    picture.fill(qRgb(90, 90, 90));
    source.SetPicture(picture);
    TpreviewSound w;
    w.source_image = &source;
    // Pagination flag, page, advance in samples, and the blue columns expected. Rows 0, 60 and 123
    // span the picture's height, so each mark is a full-height line.
    struct Case {
        bool paging;
        int page;
        float advance;
        std::vector<int> marks;
    } cases[] = {
        {false, 1, 44, {1, 832}},
        {true, 1, 44, {0, 22}},
        {true, 3, 44, {45, 68}},
        {true, 2, 32, {31, 62}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.paging << " " << c.page << " " << c.advance);
        option->pagination1 = c.paging;
        option->page_pos1 = c.page;
        option->advance_window = c.advance;
        // Each click redraws from the source picture, so marks from the previous case do not
        // remain.
        w.Button1Click();
        const QImage shown = w.Image1->Picture();
        ASSERT_EQ(shown.size(), QSize(833, 124));
        for (int y : {0, 60, 123})
            EXPECT_EQ(blueColumns(shown, y), c.marks) << y;
        // A middle pixel keeps the source's grey: the marks are drawn on a copy.
        EXPECT_EQ(shown.pixel(400, 60), qRgb(90, 90, 90));
    }
    // The source keeps its own picture.
    EXPECT_TRUE(blueColumns(source.Picture(), 0).empty());

    // A click on the image does nothing.
    const QImage before = w.Image1->Picture();
    int presses = 0;
    // Counts mouseDown emissions. The press emits once and leaves the picture unchanged.
    QObject::connect(w.Image1, &TImageControl::mouseDown, [&] { ++presses; });
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w.Image1, &press);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(w.Image1->Picture(), before);
}

TEST_F(PreviewTest, WithoutAPictureTheMarksStandOnAnEmptyOne)
{
    TpreviewSound w;
    // Without source_image, the click still yields an 833×124 picture carrying the unpaginated
    // marks at 1 and 832.
    w.Button1Click();
    const QImage shown = w.Image1->Picture();
    ASSERT_EQ(shown.size(), QSize(833, 124));
    EXPECT_EQ(blueColumns(shown, 100), std::vector<int>({1, 832}));
}

}  // namespace
