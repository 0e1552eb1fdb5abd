#pragma once

#include <string>

// Base addresses of the operator's servers, such as "http://host:port", never
// with a trailing slash; callers append their own paths and queries. Each is
// compiled in and can be replaced for a deployment or a test by a non-empty
// environment variable of the same name.

// VEXLIN_ADMIN_HOST: the update script and the token exchange.
std::string AdminHost();

// VEXLIN_RESOURCE_HOST: the setup program.
std::string ResourceHost();

// VEXLIN_PORTAL_HOST: the login page, the portal, the forum and the payment page.
std::string PortalHost();

// VEXLIN_API_HOST: the game entry API.
std::string ApiHost();
