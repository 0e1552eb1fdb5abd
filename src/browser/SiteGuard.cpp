/*
 * Lets about, data and blob requests through. Blocks any other request that is off the operator's
 * sites, or that goes from an HTTPS page to plain HTTP, and logs each refusal against the page
 * that asked.
 */
#include "browser/detail/SiteGuard.h"

#include "browser/detail/PageSecurity.h"

void SiteGuard::interceptRequest(QWebEngineUrlRequestInfo& info) {
    const QUrl url = info.requestUrl();
    if (MadeByTheEngine(url)) return;
    const std::string asker = info.firstPartyUrl().toString(QUrl::FullyEncoded).toStdString();
    if (!OnOperatorSite(url)) {
        info.block(true);
        RefuseSite(url, asker);
    } else if (LeavesHttps(info.firstPartyUrl(), url)) {
        info.block(true);
        RefusePlainHttp(url, asker);
    }
}
