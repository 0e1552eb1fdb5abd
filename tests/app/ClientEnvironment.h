#pragma once

#include <QProcessEnvironment>

#include "support/LoopbackServer.h"

// This process's environment with every operator host of the client pointed
// at `server`.
inline QProcessEnvironment ClientEnvironment(const LoopbackServer& server) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* host :
         {"VEXLIN_ADMIN_HOST", "VEXLIN_RESOURCE_HOST", "VEXLIN_PORTAL_HOST", "VEXLIN_API_HOST"}) {
        environment.insert(host, QString::fromStdString(server.Url("")));
    }
    return environment;
}
