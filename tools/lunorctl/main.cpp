// lunorctl — drives the core services without a window.
//
//   lunorctl [--data-dir DIR] [--origin URL] [--ca FILE] VERB ARGS... [then VERB ARGS...]...
//
// Verbs joined by "then" run one after another in one process, sharing caches and
// timers. Each prints one line: its result as JSON, or "error: <word>"; a verb that
// failed also says so in one line on standard error ("lunorctl: VERB: <word>").
// Failures at the panel have one set of words for every verb (the service's:
// "network", "tls", "unauthorized", the panel's own error words). The exit code is
// non-zero when the last verb failed (2 for a usage error).
//
// Nothing secret is printed: a session token or password field shows as "***", and so
// does the password in an address (its stream-path segment, its "password" query
// field). Test builds have --raw-output for the results as they are.

#include "output.h"
#include "verbs.h"

#include "platform/linux_services.h"
#include "platform/registry.h"
#include "services/api_service.h"
#include "services/local_storage.h"
#include "services/session.h"
#include "services/sablewave_backend.h"
#include "utils/http.h"
#include "utils/log.h"

#include <QCoreApplication>
#include <QCoroTask>
#include <QUrl>

#include <cstdio>

namespace {

struct Invocation {
    const lunor::ctl::Verb *verb = nullptr;
    QStringList args;
};

struct Options {
    QString dataDir;
    QString origin;
    QString caFile;
    bool rawOutput = false;
    QList<Invocation> invocations;
};

void printLine(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// The one line on standard error of a verb that failed.
void sayFailed(const lunor::ctl::Verb &verb, const QString &word)
{
    const QByteArray line = "lunorctl: " + verb.name.toUtf8() + ": " + word.toUtf8() + "\n";
    std::fwrite(line.constData(), 1, size_t(line.size()), stderr);
    std::fflush(stderr);
}

void usage(const QString &problem)
{
    QByteArray text;
    if (!problem.isEmpty())
        text += "lunorctl: " + problem.toUtf8() + "\n";
    text += "usage: lunorctl [--data-dir DIR]";
#ifdef LUNOR_TESTING
    text += " [--origin URL] [--ca FILE] [--raw-output]";
#endif
    text += " VERB ARGS... [then VERB ARGS...]...\nverbs:\n";
    for (const lunor::ctl::Verb &verb : lunor::ctl::verbs())
        text += "  " + verb.name.toUtf8() + (verb.usage.isEmpty() ? "" : " " + verb.usage.toUtf8()) + "\n";
    std::fputs(text.constData(), stderr);
}

// Parses the command line; a message on failure.
std::optional<QString> parse(const QStringList &arguments, Options &options)
{
    int i = 1;
    for (; i < arguments.size() && arguments.at(i).startsWith(QLatin1String("--")); ++i) {
        const QString option = arguments.at(i);
#ifdef LUNOR_TESTING
        if (option == QLatin1String("--raw-output")) {
            options.rawOutput = true;
            continue;
        }
#endif
        if (i + 1 >= arguments.size())
            return option + QStringLiteral(" needs a value");
        const QString value = arguments.at(++i);
        if (option == QLatin1String("--data-dir"))
            options.dataDir = value;
#ifdef LUNOR_TESTING
        else if (option == QLatin1String("--origin"))
            options.origin = value;
        else if (option == QLatin1String("--ca"))
            options.caFile = value;
#endif
        else
            return QStringLiteral("unknown option ") + option;
    }
    while (i < arguments.size()) {
        Invocation invocation;
        invocation.verb = lunor::ctl::findVerb(arguments.at(i));
        if (!invocation.verb)
            return QStringLiteral("unknown verb ") + arguments.at(i);
        for (++i; i < arguments.size() && arguments.at(i) != QLatin1String("then"); ++i)
            invocation.args << arguments.at(i);
        if (invocation.args.size() < invocation.verb->minArgs || invocation.args.size() > invocation.verb->maxArgs)
            return QStringLiteral("wrong arguments for ") + invocation.verb->name;
        options.invocations << invocation;
        if (i < arguments.size())
            ++i; // "then"
        if (i == arguments.size() && arguments.last() == QLatin1String("then"))
            return QStringLiteral("nothing after \"then\"");
    }
    if (options.invocations.isEmpty())
        return QStringLiteral("no verb");
    return std::nullopt;
}

QCoro::Task<int> run(Options options)
{
    try {
        co_await lunor::LocalStorage::init(options.dataDir);
        // A sign-out whose token removal failed last time finishes before anything reads the token.
        co_await lunor::session::finishPendingLogout();
    } catch (const std::exception &error) {
        printLine(QByteArray("error: store: ") + error.what());
        co_return 1;
    }
    bool lastFailed = false;
    for (const Invocation &invocation : options.invocations) {
        try {
            if (invocation.verb->list) {
                const lunor::ctl::ElementList list = co_await invocation.verb->list(invocation.args);
                co_await lunor::ctl::writeList(list, options.rawOutput, [](QByteArrayView piece) {
                    std::fwrite(piece.data(), 1, size_t(piece.size()), stdout);
                });
                printLine({});
            } else {
                const lunor::Json result = co_await invocation.verb->run(invocation.args);
                printLine(lunor::ctl::answerText(result, options.rawOutput));
            }
            lastFailed = false;
        } catch (const lunor::ctl::AnsweredFailure &failure) {
            printLine(lunor::ctl::answerText(failure.answer, options.rawOutput));
            sayFailed(*invocation.verb, failure.word);
            lastFailed = true;
        } catch (const std::exception &error) {
            const QString word = lunor::ctl::failureWord(error);
            printLine("error: " + word.toUtf8());
            sayFailed(*invocation.verb, word);
            lastFailed = true;
        }
    }
    co_return lastFailed ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // The same names as the program, so that without --data-dir the store is the
    // viewer's own.
    QCoreApplication::setApplicationName(QStringLiteral("lunor-live"));
    QCoreApplication::setOrganizationName(QStringLiteral("lunor"));

    Options options;
    if (const std::optional<QString> problem = parse(QCoreApplication::arguments(), options)) {
        usage(*problem);
        return 2;
    }
#ifdef LUNOR_TESTING
    if (!options.origin.isEmpty() && !lunor::SablewaveBackend::setOriginForTests(QUrl(options.origin))) {
        usage(QStringLiteral("origin refused: https, or http on a loopback host"));
        return 2;
    }
    if (!options.caFile.isEmpty())
        lunor::HttpClient::setTestCaFile(options.caFile);
#endif
    // Every verb but a few asks the panel: TLS loads while the store opens.
    QCoro::Task<> https = lunor::HttpClient::prepareHttps();
    // No sound: the tool plays nothing, and a sound server's client leaves folders behind.
    lunor::platform::registerPlugins(lunor::platform::Registry::instance(), lunor::platform::Plugins::Headless);
    const int code = QCoro::waitFor(run(std::move(options)));
    QCoro::waitFor(std::move(https));
    return code;
}
