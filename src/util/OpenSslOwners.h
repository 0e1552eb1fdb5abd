#pragma once

#include <openssl/bio.h>
#include <openssl/evp.h>

#include <memory>

// Owners of OpenSSL's objects: each is freed with its own function when its
// owner goes.

struct OpenSslFree {
    void operator()(BIO* bio) const { BIO_free(bio); }
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

using OpenSslBio = std::unique_ptr<BIO, OpenSslFree>;
using OpenSslKey = std::unique_ptr<EVP_PKEY, OpenSslFree>;
using OpenSslMdContext = std::unique_ptr<EVP_MD_CTX, OpenSslFree>;
