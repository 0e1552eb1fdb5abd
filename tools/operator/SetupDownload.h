#pragma once

#include <httplib.h>

#include "OperatorState.h"

// Answers a request for the setup program: the whole of it (200), the one
// byte range a Range header asks for (206), or 416 for a range that starts
// past its end; a request for several ranges gets the whole. The body goes
// out no faster than --setup-rate allows. A reply that ends with the setup's
// last byte takes the offered update as that byte goes out: a HEAD, a cut
// transfer or a range short of the end takes nothing.
void ServeSetup(OperatorState& state, const httplib::Request& request,
                httplib::Response& response);
