// The program's start, measured from outside: each run starts this
// executable again as the program (the same libraries as the program file:
// the user interface, without the web engine, which a web view loads when it
// is first shown) and reads the moments it reports:
//
//   launch -> the sign-in dialog painted
//   Enter (the password filled in) -> the main window painted
//   every page of the main window shown in turn, the docked web panel's
//   browsers included: the peak memory after each
//
// References, in turns with the program's runs: a process of the same
// libraries that shows an empty dialog (what starting the toolkit costs),
// and the Argon2id check of one password (the part of Enter that is the
// sign-in's by design).

#include "app/splash.h"
#include "app/startup.h"
#include "bench/harness/bench_harness.h"
#include "platform/core/time_zone.h"
#include "platform/widgets/ie_button.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QDockWidget>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <stdexcept>
#include <vector>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

constexpr char kProgramChild[] = "--as-program";
constexpr char kReferenceChild[] = "--as-empty-dialog";

qint64 nowMs() {
    return QDateTime::currentMSecsSinceEpoch();
}

void event(const char* name, qint64 value) {
    std::printf("EVENT\t%s\t%lld\n", name, static_cast<long long>(value));
    std::fflush(stdout);
}

// Tells `done` once, at the widget's first paint.
class FirstPaint : public QObject {
public:
    FirstPaint(QWidget* widget, std::function<void()> done)
        : QObject(widget)
        , m_done(std::move(done)) {
        widget->installEventFilter(this);
    }
    bool eventFilter(QObject* watched, QEvent* e) override {
        if (e->type() == QEvent::Paint && m_done) {
            auto done = std::move(m_done);
            m_done = nullptr;
            watched->removeEventFilter(this);
            QTimer::singleShot(0, done);
        }
        return false;
    }

private:
    std::function<void()> m_done;
};

// Lets the event loop run for `ms` (grids fill, web pages load), idle
// between events: a loop polling for them would take a processor of its
// own away from the web engine's processes.
void settle(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Shows every page of the main window in turn and reports the peak memory
// after each; then the docked panels (the web browsers).
void visitPages(QWidget& window) {
    event("main-window-rss-kb", peakRssKb());
    int page = 0;
    for (QTabWidget* tabs : window.findChildren<QTabWidget*>()) {
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->isTabEnabled(i) || !tabs->isTabVisible(i))
                continue;
            tabs->setCurrentIndex(i);
            settle(150);
            ++page;
        }
    }
    event("pages", page);
    event("pages-rss-kb", peakRssKb());
    for (QDockWidget* dock : window.findChildren<QDockWidget*>()) {
        dock->show();
        dock->raise();
        settle(1500);
    }
    event("web-panel-rss-kb", peakRssKb());
}

int programChild(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const QString password = qEnvironmentVariable("KELMORA_BENCH_SIGN_IN");
    const bool pages = args.contains(QStringLiteral("--pages"));
    app::prepareApplication();
    app::installSignInHooks();
    app::StartupSteps steps = app::programSteps();
    const auto createSignIn = steps.createSignIn;
    steps.createSignIn = [&] {
        std::unique_ptr<TSplashForm> form = createSignIn();
        TSplashForm* f = form.get();
        new FirstPaint(f, [f, password] {
            event("sign-in-painted", nowMs());
            f->UserEdit->setCurrentText(QStringLiteral("Admin"));
            f->Edit2->setText(password);
            event("enter", nowMs());
            f->IEButton1->click();
        });
        return form;
    };
    const auto createMainWindow = steps.createMainWindow;
    steps.createMainWindow = [&] {
        std::unique_ptr<QWidget> window = createMainWindow();
        QWidget* w = window.get();
        new FirstPaint(w, [w, pages] {
            event("main-window-painted", nowMs());
            if (pages)
                visitPages(*w);
            QCoreApplication::exit(0);
        });
        return window;
    };
    app::StartedProgram program = app::startUp(steps);
    if (!program.runs()) {
        std::fprintf(stderr, "the program did not start (exit code %d)\n", program.exitCode);
        return 1;
    }
    return app.exec();
}

int referenceChild(int argc, char** argv) {
    kelmora::pinLocalTimeZone();
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    QDialog dialog;
    dialog.resize(400, 300);
    new FirstPaint(&dialog, [] {
        event("dialog-painted", nowMs());
        event("dialog-rss-kb", peakRssKb());
        QCoreApplication::exit(0);
    });
    dialog.show();
    return app.exec();
}

// One run of a child: the moments it reported, by name.
std::map<QString, qint64> runChild(const QString& mode, const QStringList& more, const QString& home,
                                   const QString& password, qint64* launchedAt) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("KELMORA_HOME"), home);
    env.insert(QStringLiteral("KELMORA_BENCH_SIGN_IN"), password);
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::SeparateChannels);
    *launchedAt = nowMs();
    p.start(QCoreApplication::applicationFilePath(), QStringList{mode} + more);
    if (!p.waitForFinished(300000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        throw std::runtime_error(("the program run failed: " + p.readAllStandardError()).toStdString());
    std::map<QString, qint64> events;
    for (const QByteArray& line : p.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split('\t');
        if (parts.size() == 3 && parts[0] == "EVENT")
            events[QString::fromUtf8(parts[1])] = parts[2].toLongLong();
    }
    return events;
}

qint64 need(const std::map<QString, qint64>& events, const char* name) {
    const auto it = events.find(QString::fromLatin1(name));
    if (it == events.end())
        throw std::runtime_error(std::string("the program did not report ") + name);
    return it->second;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? kNotMeasured : v[v.size() / 2];
}

// The sign-in's password check by itself: Argon2id with the limits the
// program stores passwords with.
double argon2Ms() {
    char stored[crypto_pwhash_STRBYTES];
    const char typed[] = "bench-admin";
    if (crypto_pwhash_str(stored, typed, sizeof typed - 1, crypto_pwhash_OPSLIMIT_INTERACTIVE,
                          crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
        throw std::runtime_error("Argon2id: out of memory");
    QElapsedTimer t;
    t.start();
    if (crypto_pwhash_str_verify(stored, typed, sizeof typed - 1) != 0)
        throw std::runtime_error("Argon2id: the check failed");
    return t.nsecsElapsed() / 1e6;
}

void body(const BenchConfig& config) {
    if (sodium_init() < 0)
        throw std::runtime_error("libsodium did not start");
    QTemporaryDir home;
    if (!home.isValid())
        throw std::runtime_error("no temporary folder");
    // The child reads the program folder's settings and aliases as the
    // program does.
    useProgramFolder(home.path(), config);
    {
        QFile aliases(QDir(home.path()).filePath(QStringLiteral("aliases.ini")));
        QByteArray text = "[TavrinSQL]\r\nDriver=" + db::Dialect::qtDriverName(config.engine).toUtf8() +
                          "\r\nDatabase=" + config.database.toUtf8() + "\r\n";
        if (config.engine == db::Engine::PostgreSQL)
            text += "Host=" + config.host.toUtf8() + "\r\nPort=" + QByteArray::number(config.port) + "\r\n";
        if (!aliases.open(QIODevice::WriteOnly) || aliases.write(text) < 0)
            throw std::runtime_error("cannot write aliases.ini");
    }
    const QString password =
        qEnvironmentVariable("KELMORA_BENCH_ADMIN_PASSWORD", QStringLiteral("bench-admin"));

    std::vector<double> launch, reference, enter, argon;
    qint64 emptyRssKb = 0;
    const int n = config.quick ? 1 : std::max(3, config.repetitions);
    for (int i = 0; i < n; ++i) {
        qint64 at = 0;
        const auto program = runChild(QString::fromLatin1(kProgramChild), {}, home.path(), password, &at);
        launch.push_back(double(need(program, "sign-in-painted") - at));
        enter.push_back(double(need(program, "main-window-painted") - need(program, "enter")));
        const auto empty = runChild(QString::fromLatin1(kReferenceChild), {}, home.path(), password, &at);
        reference.push_back(double(need(empty, "dialog-painted") - at));
        emptyRssKb = need(empty, "dialog-rss-kb");
        argon.push_back(argon2Ms());
    }
    report(config, QStringLiteral("start: launch to the sign-in dialog (vs an empty dialog)"), median(launch),
           median(reference));
    report(config, QStringLiteral("start: Enter to the main window (vs the Argon2id check)"), median(enter),
           median(argon));

    qint64 at = 0;
    const auto pages =
        runChild(QString::fromLatin1(kProgramChild), {QStringLiteral("--pages")}, home.path(), password, &at);
    std::fprintf(stderr, "  %lld pages shown\n", static_cast<long long>(need(pages, "pages")));
    // Beside the peak memory of the process that shows an empty dialog.
    const double empty = double(emptyRssKb) / 1024.0;
    report(config, QStringLiteral("start: peak memory at the main window"),
           double(need(pages, "main-window-rss-kb")) / 1024.0, empty, QStringLiteral("MB"));
    report(config, QStringLiteral("start: peak memory after every page"),
           double(need(pages, "pages-rss-kb")) / 1024.0, empty, QStringLiteral("MB"));
    report(config, QStringLiteral("start: peak memory after every page and the web panel"),
           double(need(pages, "web-panel-rss-kb")) / 1024.0, empty, QStringLiteral("MB"));
    qunsetenv("KELMORA_HOME");
}

} // namespace

int main(int argc, char** argv) {
    if (argc > 1 && qstrcmp(argv[1], kProgramChild) == 0)
        return programChild(argc, argv);
    if (argc > 1 && qstrcmp(argv[1], kReferenceChild) == 0)
        return referenceChild(argc, argv);
    return benchMain(argc, argv,
                     QStringLiteral("The program's start: launch to the sign-in dialog, Enter to the main "
                                    "window, peak memory after every page."),
                     body);
}
