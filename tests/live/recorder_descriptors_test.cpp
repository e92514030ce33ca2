// The recorder, started by the eight-channel window's "New Recorder" and by the launcher before it
// opens the window with slave channels, holds none of the program's descriptors: not the socket
// of its database connection (the server would keep a killed program's session, transaction and
// locks for as long as the recorder runs), nor any other socket or pipe the program has open.
#include "live_fixture.h"
#include "telling_recorder.h"

#include "app/startform.h"
#include "live/ui/sal.h"

#include <QSqlDriver>

#include <memory>
#include <mysql.h>
#include <sys/stat.h>

namespace {

// The socket of the program's database connection, as a descriptor's link names it.
QString ConnectionSocket()
{
    const QVariant handle = DataForm->MyConnection1.qdb().driver()->handle();
    MYSQL* mysql = *static_cast<MYSQL* const*>(handle.constData());
    struct stat st {};
    if (!mysql || ::fstat(static_cast<int>(mysql_get_socket(mysql)), &st) != 0)
        return {};
    return QStringLiteral("socket:[%1]").arg(st.st_ino);
}

enum class RecorderStart { NewRecorderButton, LauncherBeforeTheWindowWithSlaves };

}  // namespace

class RecorderDescriptorsTest : public LiveWindowTest,
                                public ::testing::WithParamInterface<RecorderStart> {};

TEST_P(RecorderDescriptorsTest, TheRecorderHoldsNoneOfTheProgramsDescriptors)
{
    TellingRecorder recorder;
    std::unique_ptr<Tsal> slaves;
    if (GetParam() == RecorderStart::NewRecorderButton) {
        w->recorder->click();
        EXPECT_TRUE(w->startup_state->text().contains("was started"))
            << w->startup_state->text().toStdString();
    } else {
        StartForm->brainClick();
        slaves.reset(sal);
        ASSERT_NE(slaves, nullptr);
    }
    ASSERT_TRUE(recorder.WaitUntilStarted());

    const QString connection = ConnectionSocket();
    const QSet<QString> own = OwnSocketsAndPipes();
    ASSERT_TRUE(own.contains(connection)) << connection.toStdString();
    const QMap<int, QString> held = recorder.Descriptors();
    for (auto it = held.begin(); it != held.end(); ++it)
        EXPECT_FALSE(own.contains(it.value()))
            << "the recorder holds the program's " << it.value().toStdString() << " as "
            << it.key();
    EXPECT_FALSE(held.values().contains(connection));
}

INSTANTIATE_TEST_SUITE_P(
    Starts, RecorderDescriptorsTest,
    ::testing::Values(RecorderStart::NewRecorderButton,
                      RecorderStart::LauncherBeforeTheWindowWithSlaves),
    [](const ::testing::TestParamInfo<RecorderStart>& info) {
        return info.param == RecorderStart::NewRecorderButton ? "NewRecorderButton"
                                                              : "LauncherBeforeTheWindowWithSlaves";
    });
