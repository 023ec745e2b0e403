// Measures loading and saving a settings file with 10,000 presets: the settings store alone,
// and the main window's load (into the presets grid) and save. A measurement, not a test.
#include "inistore.h"
#include "mainunit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <ctime>

namespace {

// Sets both the number of presets written and the bounds of the loops that read them, which have
// to agree.
constexpr int Presets = 10000;

// Numbers the presets from 1. The first becomes Band_1=FM, Frequency_1=1 and Name_1=Station 1.
QByteArray presetsFile() {
    QByteArray content =
        "[Device]\nIP_Address=127.0.0.1\n\n[Stations]\nCount=" + QByteArray::number(Presets) + "\n";
    for (int n = 1; n <= Presets; ++n) {
        const QByteArray number = QByteArray::number(n);
        content += "Band_" + number + "=FM\nFrequency_" + number + "=" + number + "\nName_" +
                   number + "=Station " + number + "\n";
    }
    return content + "\n[Options]\nNo_Update_Check=1\nAuto_Connect=0\n";
}

// Wall-clock and CPU time of this thread since construction: on a busy machine the CPU time is
// the steadier figure.
class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart() {
        wall_.start();
        cpu_ = cpuMs();
    }
    // Reading does not reset the clock; call restart() before the next measurement.
    QString read() const {
        return QStringLiteral("%1 ms (CPU %2 ms)")
            .arg(wall_.elapsed())
            .arg(cpuMs() - cpu_, 0, 'f', 1);
    }

private:
    static double cpuMs() {
        timespec now{};
        // Counts the calling thread only, so waiting and work done in other threads appear in the
        // wall time alone.
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    QElapsedTimer wall_;
    double cpu_ = 0;
};

QString key(const char* prefix, int n) {
    return QLatin1String(prefix) + QString::number(n);
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // Removes the folder and the files in it when main returns.
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("merido.ini"));
    {
        // The inner block closes the file, which writes out buffered data before the store loads
        // it.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(presetsFile()) < 0) {
            return 1;
        }
    }

    Stopwatch clock;
    IniStore store;
    store.load(path);
    const QString stations = QStringLiteral("Stations");
    // Printed below, so the strings read have a visible use. Preset 1 adds 2 + 1 + 9 = 12
    // characters.
    qsizetype characters = 0;
    for (int n = 1; n <= Presets; ++n) {
        characters += store.readString(stations, key("Band_", n), {}).size() +
                      store.readString(stations, key("Frequency_", n), {}).size() +
                      store.readString(stations, key("Name_", n), {}).size();
    }
    out << "store: load and read " << Presets << " presets: " << clock.read() << ", " << characters
        << " characters\n";

    clock.restart();
    for (int n = 1; n <= Presets; ++n) {
        // All three values differ from the loaded ones, so no write merely repeats what is stored.
        store.writeString(stations, key("Band_", n), QStringLiteral("AM"));
        store.writeString(stations, key("Frequency_", n), QString::number(n + 1));
        store.writeString(stations, key("Name_", n), QStringLiteral("Other ") + QString::number(n));
    }
    // Counted in the time, and replaces the file made above.
    store.save(path);
    out << "store: write " << Presets << " presets and save: " << clock.read() << "\n";

    // Declared before the form that uses it, so it is destroyed after it.
    ReceiverSession session;
    TForm1 form(session);
    // Set before LoadSettings(), with the same folder and base name as the settings file.
    form.programFilePath = folder.filePath(QStringLiteral("merido"));
    clock.restart();
    form.LoadSettings();
    // One grid row is not a preset, so 10,001 rows are reported as 10,000.
    out << "window: load " << form.gridRowCount() - 1 << " presets into the grid: " << clock.read()
        << "\n";
    clock.restart();
    form.SaveSettings();
    out << "window: save them: " << clock.read() << "\n";
    return 0;
}
