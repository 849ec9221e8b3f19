// The time of one sign-in password check, by what is stored for the user:
// an old plain password (typed right, typed with another length), no
// password (also what an unknown user name is checked against), each beside
// the check of a wrong password against a stored hash. The two are timed in
// turn, so that a change of load on the machine falls on both. Equal times
// (a ratio near 1) mean that the time of an attempt tells nothing about
// what is stored. No database is used.

#include "bench/harness/bench_harness.h"
#include "data/password.h"

#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <stdexcept>
#include <vector>

using namespace kelmora;
using namespace kelmora::bench;

namespace {

double elapsedMs(const std::function<void()>& run) {
    QElapsedTimer t;
    t.start();
    run();
    return double(t.nsecsElapsed()) / 1e6;
}

double median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    return benchMain(argc, argv, QStringLiteral("sign-in password checks"), [](const BenchConfig& config) {
        const QString hashed = password::hash(QStringLiteral("right password"));
        const auto wrongAgainstHash = [&] {
            if (password::verify(hashed, QStringLiteral("wrong password")))
                throw std::runtime_error("a wrong password matched");
        };
        const struct {
            const char* name;
            QString stored;
            QString typed;
        } cases[] = {
            {"password check: old plain password, right", QStringLiteral("Plain4"), QStringLiteral("Plain4")},
            {"password check: old plain password, other length", QStringLiteral("Plain4"),
             QStringLiteral("a much longer attempt")},
            {"password check: no password stored", QString(), QStringLiteral("anything")},
        };
        const int rounds = config.quick ? 1 : std::max(5, config.repetitions * 4);
        for (const auto& c : cases) {
            const auto check = [&] { password::verify(c.stored, c.typed); };
            if (!config.quick) {
                check();
                wrongAgainstHash();
            }
            std::vector<double> program, reference;
            for (int i = 0; i < rounds; ++i) {
                program.push_back(elapsedMs(check));
                reference.push_back(elapsedMs(wrongAgainstHash));
            }
            report(config, QString::fromLatin1(c.name), median(program), median(reference));
        }
    });
}
