// The main of the benchmarks that drive windows or views: a QApplication on the offscreen
// platform (unless the caller chose one, xcb to watch), then Google Benchmark.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QString>
#include <QtGlobal>
#include <cstdio>

namespace {

// The offscreen platform warns each time a window fixes its size; a line per window would bury
// the results. Everything else is printed as Qt would.
void DropSizeHintWarnings(QtMsgType type, const QMessageLogContext& context,
                          const QString& message) {
    if (!message.contains(QLatin1String("propagateSizeHints"))) {
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qInstallMessageHandler(DropSizeHintWarnings);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
