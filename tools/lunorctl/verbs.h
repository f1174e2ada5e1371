#pragma once
// The verbs of lunorctl. Each one calls the core services the way a screen does and
// answers one JSON document; failures are thrown (ApiException for service calls).

#include "utils/json.h"

#include <QCoroTask>

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace lunor::ctl {

struct Verb {
    QString name;
    QString usage; // arguments, for the help text
    int minArgs = 0;
    int maxArgs = 0;
    std::function<QCoro::Task<Json>(QStringList args)> run;
};

// Every verb, in the order the help text lists them. New verbs are added here.
const QList<Verb> &verbs();
const Verb *findVerb(const QString &name);

} // namespace lunor::ctl
