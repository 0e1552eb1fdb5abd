#pragma once

#include <string>

// The one-time login after an installation: the token the setup program left
// in "Auth_CreateBy", and the login string the token exchange answers.

// The token in an "Auth_CreateBy" value: the text strictly between its last
// "-" and its last ".", when the "." stands at least two characters after the
// "-"; empty otherwise.
std::string AutoLoginToken(const std::string& value);

// The login string in a token exchange's reply: what follows "Success:",
// wherever the marker stands; false when the reply has none.
bool LoginStringOfReply(const std::string& reply, std::string& loginString);
