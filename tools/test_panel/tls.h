// A throw-away certificate authority and a server certificate for 127.0.0.1, ::1 and
// localhost, made at every start. Clients trust the CA file, never "any certificate".
#pragma once

#include <string>

typedef struct x509_st X509;
typedef struct evp_pkey_st EVP_PKEY;

namespace panel {

struct TestCertificates {
    X509 *leaf = nullptr;
    EVP_PKEY *leafKey = nullptr;
    std::string caPath; // PEM of the CA certificate

    TestCertificates() = default;
    TestCertificates(const TestCertificates &) = delete;
    TestCertificates &operator=(const TestCertificates &) = delete;
    ~TestCertificates();
};

// Makes the CA and the leaf, writes the CA as ca.pem into dataDir.
bool makeTestCertificates(const std::string &dataDir, TestCertificates &out, std::string &error);

} // namespace panel
