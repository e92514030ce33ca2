// Seconds of sound analysed and filed per second, on a folder of recordings (the real song,
// copied eight times), beside the engine alone in the same run:
// - Engine: the analysis of every file without images.
// - EngineImages: the analysis with the three images, and the derivative image drawn.
// - ImagesOnly: the images of one analysed recording alone (building the columns; drawing).
// - Filed: the whole road of a live or batch window: analysis, images, the end-of-file step
//   (file row, raw-feature rows, syllable rows in one transaction) and the move of the file into
//   its output folder under a generated name.
// Counter sound_s_per_s: seconds of recorded sound handled per second of work.
// The filed case needs the database server of the tests (VIRELLE_DB_SOCKET, or VIRELLE_DB_HOST
// and VIRELLE_DB_PORT); without it, it is skipped.
#include "engine/feature_calc.h"
#include "processing/option.h"
#include "engine/wav_iterator.h"
#include "store/dataform.h"
#include "platform/db.h"
#include "platform/paths.h"
#include "processing/run_filer.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kFiles = 8;

struct Setup {
    QTemporaryDir home;
    QString in, out;
    QString database;
    std::unique_ptr<platform::db::Connection> admin;
    std::unique_ptr<TDataForm> gateway;
    std::unique_ptr<Toption> block;
    QString error;
    double file_seconds = 0;

    Setup()
    {
        qputenv("BRX_HOME", home.path().toLocal8Bit());
        in = home.path() + "/in";
        out = home.path() + "/out";
        QDir().mkpath(in);
        QDir().mkpath(out);
        CWavIterator reader;
        if (reader.Open(source()) == CWavIterator::kOpenFailed) {
            error = "cannot open the recording";
            return;
        }
        file_seconds = static_cast<double>(reader.SampleCount()) / reader.SampleRate();
    }
    ~Setup()
    {
        block.reset();
        gateway.reset();
        option = nullptr;
        DataForm = nullptr;
        if (admin) {
            try {
                admin->exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(database));
            } catch (...) {
            }
        }
    }
    static QString source()
    {
        return QString(VIRELLE_TEST_DATA) + "/bf_gy6or6_song_16bit_44k.wav";
    }

    // The parameter block alone (no database).
    void Parameters()
    {
        if (!block) {
            Toption::taperBuilder = nullptr;
            block = std::make_unique<Toption>();
            option = block.get();
        }
        // Song of the recording: amplitude above 40 dB.
        SegmentationSet& s = option->seg_active;
        s.pri_segmented_feature = 0;
        s.deriv_thresh = 125.0f - 40 / 0.8f;
        option->format.setItemIndex(0);
        // Every file is kept, as a batch of song does.
        option->accept_all_files = true;
    }

    // A database of its own with the gateway on it; false when there is no server.
    bool Database()
    {
        if (gateway)
            return true;
        try {
            database = QStringLiteral("virelle_bench_%1").arg(QCoreApplication::applicationPid());
            admin = std::make_unique<platform::db::Connection>();
            admin->open(platform::db::osUserName(), "", "", platform::db::serverParamsFromSettings());
            admin->exec("DROP DATABASE IF EXISTS " + platform::db::quoteIdentifier(database));
            admin->exec("CREATE DATABASE " + platform::db::quoteIdentifier(database));
            QFile props(home.path() + "/db.properties");
            props.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
            props.write("schema = " + database.toLatin1() + "\r\nusername = "
                        + platform::db::osUserName().toLocal8Bit() + "\r\npassword = \r\n");
            props.close();
            gateway = std::make_unique<TDataForm>();
            DataForm = gateway.get();
            block.reset();
            Parameters();
            DataForm->CreateSyllableTable("syll_bench");
            DataForm->CreateFileTable();
            DataForm->CreateRawFeaturesTable("raw_bench_1", 0);
            return true;
        } catch (const std::exception& e) {
            error = QString::fromLocal8Bit(e.what());
            gateway.reset();
            DataForm = nullptr;
            return false;
        }
    }

    // Fresh copies of the recording in the input folder.
    void Refill()
    {
        QDir(in).removeRecursively();
        QDir().mkpath(in);
        for (int i = 0; i < kFiles; ++i)
            QFile::copy(source(), QStringLiteral("%1/rec%2.wav").arg(in).arg(i));
    }
};

Setup& setup()
{
    static Setup s;
    return s;
}

// Analyses (and files, when `filed`) every recording of the input folder once.
void analyseFolder(CKX_FeatureCalc& calc, RunFiler& filer, bool images, bool filed)
{
    for (int i = 0; i < kFiles; ++i) {
        const QString path = QStringLiteral("%1/rec%2.wav").arg(setup().in).arg(i);
        option->sound_file[0] = path;
        option->ExtractTimeStamp(path);
        CWavIterator reader;
        if (reader.Open(path) == CWavIterator::kOpenFailed)
            continue;
        CWavIterator* readers[] = {&reader};
        calc.draw_images = images ? 1 : 0;
        calc.syllables.clear();
        const int accepted = calc.Calc(option->Snapshot(), readers, 0);
        if (images) {
            Rgb32Picture picture;
            calc.DerivImage()->Draw(picture);
            benchmark::DoNotOptimize(picture.pixels.data());
        }
        if (filed && accepted)
            filer.EndOfFile(calc, SoundOfBlock(*option, 1));
    }
}

void runCase(benchmark::State& state, bool images, bool filed)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    s.Parameters();
    if (filed && !s.Database()) {
        state.SkipWithError(("no database server: " + s.error).toStdString().c_str());
        return;
    }
    option->move_sound_files = filed;
    option->keep_file_names = false;
    option->save_raw_features = filed;
    option->save_syllables = filed;
    option->bird_ID = QStringLiteral("b1");
    option->syllable_table = QStringLiteral("syll_bench");
    option->raw_features_table = QStringLiteral("raw_bench_1");
    option->output_folder_sound[1] = s.out + "/";
    CKX_FeatureCalc calc;
    RunFiler filer(DataForm);
    filer.choices = ChoicesOfBlock(*option, DataForm);
    int64_t files = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.Refill();
        QDir(s.out).removeRecursively();
        state.ResumeTiming();
        analyseFolder(calc, filer, images, filed);
        files += kFiles;
    }
    state.counters["sound_s_per_s"] =
        benchmark::Counter(static_cast<double>(files) * s.file_seconds, benchmark::Counter::kIsRate);
    state.counters["files"] = static_cast<double>(files);
    if (filed) {
        state.counters["syllable_rows"] = DataForm->CountRecords(QStringLiteral("syll_bench"));
        state.counters["raw_rows"] = DataForm->CountRecords(QStringLiteral("raw_bench_1"));
    }
}

// The images alone, on the analysis of one recording: building the three images' columns and
// drawing the derivative image with its overlay lines.
void BM_ImagesOnly(benchmark::State& state)
{
    Setup& s = setup();
    if (!s.error.isEmpty()) {
        state.SkipWithError(s.error.toStdString().c_str());
        return;
    }
    s.Parameters();
    CKX_FeatureCalc calc;
    CWavIterator reader;
    reader.Open(Setup::source());
    CWavIterator* readers[] = {&reader};
    calc.draw_images = 0;
    calc.Calc(option->Snapshot(), readers, 0);
    calc.draw_images = 1;
    calc.BuildImages();
    const bool draw = state.range(0) != 0;
    for (auto _ : state) {
        if (draw) {
            Rgb32Picture picture;
            calc.DerivImage()->Draw(picture);
            benchmark::DoNotOptimize(picture.pixels.data());
        } else {
            calc.BuildImages();
        }
    }
    calc.BuildImages();
    state.counters["sound_s_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * s.file_seconds,
                           benchmark::Counter::kIsRate);
    state.counters["columns"] = calc.DerivImage()->SliceCount();
    state.SetLabel(draw ? "draw the derivative image" : "build the three images");
}
BENCHMARK(BM_ImagesOnly)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Engine(benchmark::State& state) { runCase(state, false, false); }
void BM_EngineImages(benchmark::State& state) { runCase(state, true, false); }
void BM_Filed(benchmark::State& state) { runCase(state, true, true); }

BENCHMARK(BM_Engine)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_EngineImages)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();
BENCHMARK(BM_Filed)->Unit(benchmark::kMillisecond)->MinTime(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
