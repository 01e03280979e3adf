// The converter's processor time against one plain decode of the same layer
// pictures (libpng's simplified reader, one picture after another, to
// grey): an archive of LAYERS layers of 6480 x 3840 (the Pellar4K's frame,
// written by make_test_archive) is converted by convert_archive, and its
// pictures decoded here, in one run. Goal: the ratio (conversion / decode)
// at most 1: each picture is unpacked once, and its rows are coded as they
// come, so coding them costs next to nothing beside decoding them.
//   bench_conversion_against_decode [LAYERS] [benchmark options]   (LAYERS: 60)
#include <QCoreApplication>
#include <QTemporaryDir>
#include <QVector>

#include <benchmark/benchmark.h>
#include <png.h>
#include <quazip/quazip.h>
#include <quazip/quazipfile.h>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

struct Archive {
    QString path;
    QString out;
    QVector<QByteArray> layers; // the layer pictures as the archive holds them
};
Archive g_archive;

double Seconds(const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

double ThreadCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_THREAD, &u);
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

// Runs a program to its end; its processor seconds, or -1 when it failed.
double RunForCpuSeconds(std::vector<std::string> args)
{
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    rusage u{};
    if (wait4(pid, &status, 0, &u) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return Seconds(u.ru_utime) + Seconds(u.ru_stime);
}

bool ReadLayers(Archive& a, int count)
{
    QuaZip zip(a.path);
    if (!zip.open(QuaZip::mdUnzip))
        return false;
    QuaZipFile file(&zip);
    for (int i = 1; i <= count; ++i) {
        if (!zip.setCurrentFile(QString::number(i) + ".png") || !file.open(QIODevice::ReadOnly))
            return false;
        a.layers.append(file.readAll());
        file.close();
    }
    return true;
}

// One plain decode of every picture to 8-bit grey; false when one fails.
bool DecodeAll(std::vector<unsigned char>& pixels)
{
    for (const QByteArray& png : g_archive.layers) {
        png_image image;
        std::memset(&image, 0, sizeof image);
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_memory(&image, png.constData(), size_t(png.size())))
            return false;
        image.format = PNG_FORMAT_GRAY;
        pixels.resize(PNG_IMAGE_SIZE(image));
        if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr))
            return false;
    }
    return true;
}

void BM_ConversionAgainstOneDecode(benchmark::State& state)
{
    double conversion = 0, decode = 0;
    std::vector<unsigned char> pixels;
    for (auto _ : state) {
        const double started = ThreadCpuSeconds();
        if (!DecodeAll(pixels)) {
            state.SkipWithError("a picture does not decode");
            return;
        }
        decode = ThreadCpuSeconds() - started;
        conversion = RunForCpuSeconds({CONVERT_ARCHIVE_EXE, "--model", "Pellar4K", "--out",
                                       g_archive.out.toStdString(), g_archive.path.toStdString()});
        if (conversion < 0) {
            state.SkipWithError("the conversion failed");
            return;
        }
        state.SetIterationTime(conversion);
    }
    state.counters["layers"] = g_archive.layers.size();
    state.counters["conversion_cpu_s"] = conversion;
    state.counters["decode_cpu_s"] = decode;
    state.counters["ratio"] = decode > 0 ? conversion / decode : 0;
}
BENCHMARK(BM_ConversionAgainstOneDecode)->Iterations(1)->Repetitions(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    int layers = 60;
    if (argc > 1 && argv[1][0] != '-') {
        layers = std::atoi(argv[1]);
        for (int i = 1; i + 1 < argc; ++i)
            argv[i] = argv[i + 1];
        --argc;
    }
    if (layers < 1 || layers > 1000) {
        std::fprintf(stderr, "bench_conversion_against_decode: LAYERS from 1 to 1000\n");
        return 1;
    }
    QTemporaryDir dir;
    g_archive.path = dir.filePath("archive.zip");
    g_archive.out = dir.filePath("converted.vxs");
    if (RunForCpuSeconds({MAKE_TEST_ARCHIVE_EXE, g_archive.path.toStdString(), std::to_string(layers), "--model",
                          "Pellar4K"}) < 0 ||
        !ReadLayers(g_archive, layers)) {
        std::fprintf(stderr, "bench_conversion_against_decode: cannot write or read the archive\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
