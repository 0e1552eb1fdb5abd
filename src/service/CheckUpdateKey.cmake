# vexlin_check_update_key(KEY): stops the configuration or the build unless
# the file KEY holds exactly one Ed25519 public key in PEM, and says what it
# holds instead. A client built with anything else would refuse every update
# the operator signs, or carry a secret.
#
# An Ed25519 key's DER form is always the same 12 bytes and then the key's 32:
# its base64 is "MCowBQYDK2VwAyEA" and 44 characters more, the last "=".
function(vexlin_check_update_key key)
  set(problem "")
  if(NOT EXISTS "${key}" OR IS_DIRECTORY "${key}")
    set(problem "there is no such file")
  else()
    file(READ "${key}" pem)
    string(STRIP "${pem}" pem)
    string(REGEX MATCH "-----BEGIN ([A-Z0-9 ]+)-----" begin "${pem}")
    set(kind "${CMAKE_MATCH_1}")
    string(REGEX REPLACE "-----(BEGIN|END) [A-Z0-9 ]+-----|[\r\n\t ]" "" body "${pem}")
    string(LENGTH "${body}" length)
    if(pem STREQUAL "")
      set(problem "the file is empty")
    elseif(kind STREQUAL "")
      set(problem "it is not PEM: it has no -----BEGIN line")
    elseif(kind MATCHES "PRIVATE KEY$")
      set(problem "it is a private key (${kind}); the client carries the public half alone")
    elseif(kind STREQUAL "RSA PUBLIC KEY" OR body MATCHES "BgkqhkiG9w0BAQEF")
      set(problem "it is an RSA key")
    elseif(NOT kind STREQUAL "PUBLIC KEY")
      set(problem "it is a PEM ${kind}, not a public key")
    elseif(NOT pem MATCHES "^-----BEGIN PUBLIC KEY-----[\r\n]+[A-Za-z0-9+/=\r\n]+-----END PUBLIC KEY-----$")
      set(problem "it holds more than one PEM block, or text around the key")
    elseif(NOT body MATCHES "^MCowBQYDK2VwAyEA[A-Za-z0-9+/]+=$" OR NOT length EQUAL 60)
      set(problem "it is a public key of another kind than Ed25519")
    endif()
  endif()
  if(problem)
    message(FATAL_ERROR "The update key ${key} must be an Ed25519 public key in PEM "
      "(vexlin-sign keygen writes one), but ${problem}.")
  endif()
endfunction()
