/*
 * Serves the login pages and the token exchange for the single demo account, using the shared
 * OperatorState. A GET of the login page shows the form, or a resume page when the session cookie
 * names a live session. A POST either checks the account and password, or, with "resume", only
 * re-enters a session that still resolves. A good password opens a session, sets its cookie and
 * redirects to a freshly keyed game path. The token exchange spends a token from state.tokens and
 * answers in plain text.
 */
#include <chrono>
#include <optional>

#include "Cookies.h"
#include "HttpReplies.h"
#include "Pages.h"
#include "RandomKey.h"
#include "Routes.h"

namespace {

// The one account there is, shown on the page as a hint.
constexpr char kDemoAccount[] = "player";
constexpr char kDemoPassword[] = "tidewake";
constexpr char kSessionCookie[] = "tidewake_session";
// Thirty days, used only when the remember box was ticked, as both the session's lifetime and the
// cookie's.
constexpr std::chrono::seconds kRememberFor = std::chrono::hours(24 * 30);

// The game page for a fresh session; the client catches its way there.
std::string GamePath() { return "/game/GameLogin.php?gkey=qv&skey=" + RandomKey(8); }

// Each call draws a new skey of 16 hex digits through GamePath, since RandomKey(8) gives two
// digits per byte.
void EnterGame(httplib::Response& response) { response.set_redirect(GamePath(), 302); }

void ExchangeToken(OperatorState& state, const httplib::Request& request,
                   httplib::Response& response) {
    const std::string token = request.get_param_value("s");
    // An empty token is refused without asking the store, and a token Spend does not accept
    // answers "Failed".
    if (token.empty() || !state.tokens.Spend(token)) return ReplyText(response, "Failed");
    // The origin is joined straight to the path, e.g. "Success:" + origin +
    // "/game/GameLogin.php?gkey=qv&skey=" followed by 16 hex digits.
    ReplyText(response, "Success:" + OriginOf(request) + GamePath());
}

void ShowForm(httplib::Response& response, const std::string& account, const std::string& error,
              bool remember) {
    // RenderPage escapes account and error as text fields; remember becomes the attribute word
    // "checked" or nothing.
    ReplyHtml(response, RenderPage("login.html", {{"account", account},
                                                  {"error", error},
                                                  {"remember", remember ? "checked" : ""},
                                                  {"demo_account", kDemoAccount},
                                                  {"demo_password", kDemoPassword}}));
}

std::optional<std::string> SessionAccount(const OperatorState& state,
                                          const httplib::Request& request) {
    const std::string id = CookieValue(request, kSessionCookie);
    // A request without the cookie has no session, and the store is not consulted.
    if (id.empty()) return std::nullopt;
    return state.sessions.AccountOf(id);
}

void ShowLoginPage(const OperatorState& state, const httplib::Request& request,
                   httplib::Response& response) {
    // "switch" asks for the form even in a session: to log in as someone else.
    const auto account =
        request.has_param("switch") ? std::nullopt : SessionAccount(state, request);
    if (!account) return ShowForm(response, "", "", false);
    ReplyHtml(response, RenderPage("login-resume.html", {{"account", *account}}));
}

void CheckPassword(OperatorState& state, const httplib::Request& request,
                   httplib::Response& response) {
    const std::string account = request.get_param_value("account");
    const std::string password = request.get_param_value("password");
    // Any non-empty remember value counts as ticked; an absent parameter reads as empty.
    const bool remember = !request.get_param_value("remember").empty();
    if (account.empty() || password.empty()) {
        // The form comes back with the typed account but never the password.
        return ShowForm(response, account, "请输入账号和密码", remember);
    }
    if (account != kDemoAccount || password != kDemoPassword) {
        return ShowForm(response, account, "账号或密码错误", remember);
    }
    const auto lifetime = remember ? std::optional(kRememberFor) : std::nullopt;
    const std::string id = state.sessions.Open(account, lifetime);
    // The cookie carries only the session id; SessionAccount maps it back to the account later.
    response.set_header("Set-Cookie", SetCookieValue(kSessionCookie, id, lifetime));
    EnterGame(response);
}

void LogIn(OperatorState& state, const httplib::Request& request, httplib::Response& response) {
    // With resume, a live session re-enters the game, and anything else gets the form with the
    // expired-login message.
    if (!request.has_param("resume")) return CheckPassword(state, request, response);
    if (SessionAccount(state, request)) return EnterGame(response);
    ShowForm(response, "", "登录已失效，请重新登录", false);
}

}  // namespace

// Each handler captures state by reference, so the state must outlive the server.
void AddLoginRoutes(httplib::Server& server, OperatorState& state) {
    server.Get(R"(/LoginGetAuthStr\.php)",
               [&state](const httplib::Request& request, httplib::Response& response) {
                   ExchangeToken(state, request, response);
               });
    server.Get(R"(/mini/qv/login\.php)",
               [&state](const httplib::Request& request, httplib::Response& response) {
                   ShowLoginPage(state, request, response);
               });
    server.Post(R"(/mini/qv/login\.php)",
                [&state](const httplib::Request& request, httplib::Response& response) {
                    LogIn(state, request, response);
                });
}
