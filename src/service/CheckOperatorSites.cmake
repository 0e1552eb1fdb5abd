# vexlin_check_operator_sites(SITES): stops the configuration unless every
# entry of the list SITES is an origin the client reads as the operator's:
# http or https, "://", a host name (or "*." and a domain, for every host
# under it) or an IPv6 address in brackets, and an optional port, nothing
# else (no path, no user name).
function(vexlin_check_operator_sites sites)
  set(host "([A-Za-z0-9_-][A-Za-z0-9_.-]*|\\[[0-9A-Fa-f:.]+\\])")
  foreach(site IN LISTS sites)
    if(NOT site MATCHES "^https?://(\\*\\.)?${host}(:([0-9]+))?$")
      message(FATAL_ERROR "VEXLIN_OPERATOR_SITES: \"${site}\" is not a site the client can "
        "list: write each as scheme://host[:port] or scheme://*.domain[:port], with http or "
        "https, and separate them with semicolons.")
    endif()
    if(NOT CMAKE_MATCH_4 STREQUAL "" AND (CMAKE_MATCH_4 LESS 1 OR CMAKE_MATCH_4 GREATER 65535))
      message(FATAL_ERROR "VEXLIN_OPERATOR_SITES: \"${site}\" names no port from 1 to 65535.")
    endif()
  endforeach()
endfunction()
