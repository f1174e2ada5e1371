/*
 * Builds a small TLS chain in memory with OpenSSL: a self-signed CA and a server certificate
 * signed by it, both on fresh P-256 keys. newCertificate() fills in the parts common to both, then
 * makeTestCertificates() sets issuer names, adds extensions and signs, in that order, because a
 * signature covers what was set before it. The CA certificate goes to disk as PEM, while the leaf
 * and its key are handed to the caller's TestCertificates, which frees them.
 */
#include "tls.h"

#include "util.h"

#include <memory>

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace panel {

namespace {

struct Free {
    void operator()(X509 *p) const { X509_free(p); }
    void operator()(EVP_PKEY *p) const { EVP_PKEY_free(p); }
    void operator()(BIO *p) const { BIO_free(p); }
    void operator()(X509_EXTENSION *p) const { X509_EXTENSION_free(p); }
};
template <typename T>
using Owned = std::unique_ptr<T, Free>;

EVP_PKEY *newKey()
{
    return EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256");
}

bool addExtension(X509 *cert, X509 *issuer, int nid, const char *value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // Values such as "hash" and "keyid:always" are worked out from these two certificates, so the
    // subject needs its public key and the issuer its subject key identifier before the call.
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    Owned<X509_EXTENSION> ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value));
    // X509_add_ext() stores a copy, so ext still frees its own.
    return ext && X509_add_ext(cert, ext.get(), -1) == 1;
}

X509 *newCertificate(EVP_PKEY *key, const char *commonName, long days)
{
    X509 *cert = X509_new();
    if (!cert)
        return nullptr;
    // The field counts from zero: 2 means X.509 v3, which extensions require.
    X509_set_version(cert, 2);
    unsigned char serial[16];
    RAND_bytes(serial, sizeof serial);
    // Without the top bit the DER integer needs no leading zero byte and stays within 16 bytes.
    serial[0] &= 0x7F;
    BIGNUM *bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert));
    BN_free(bn);
    // Starting an hour back lets a client whose clock runs slightly behind accept the certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), days * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME *name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char *>("Lunor test panel"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char *>(commonName), -1, -1,
                               0);
    return cert;
}

} // namespace

TestCertificates::~TestCertificates()
{
    X509_free(leaf);
    EVP_PKEY_free(leafKey);
}

bool makeTestCertificates(const std::string &dataDir, TestCertificates &out, std::string &error)
{
    Owned<EVP_PKEY> caKey(newKey());
    Owned<EVP_PKEY> leafKey(newKey());
    if (!caKey || !leafKey) {
        error = "cannot make keys";
        return false;
    }
    Owned<X509> ca(newCertificate(caKey.get(), "Lunor test CA", 30));
    if (!ca) {
        error = "cannot make the CA certificate";
        return false;
    }
    X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get()));
    bool ok = addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE") &&
              addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign") &&
              addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash") &&
              X509_sign(ca.get(), caKey.get(), EVP_sha256()) > 0;

    Owned<X509> leaf(newCertificate(leafKey.get(), "127.0.0.1", 30));
    ok = ok && leaf;
    if (ok) {
        X509_set_issuer_name(leaf.get(), X509_get_subject_name(ca.get()));
        ok = addExtension(leaf.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE") &&
             addExtension(leaf.get(), ca.get(), NID_key_usage, "critical,digitalSignature,keyEncipherment") &&
             addExtension(leaf.get(), ca.get(), NID_ext_key_usage, "serverAuth") &&
             addExtension(leaf.get(), ca.get(), NID_subject_alt_name, "IP:127.0.0.1,IP:::1,DNS:localhost") &&
             addExtension(leaf.get(), ca.get(), NID_authority_key_identifier, "keyid:always") &&
             X509_sign(leaf.get(), caKey.get(), EVP_sha256()) > 0;
    }
    if (!ok) {
        error = "cannot sign the test certificates";
        return false;
    }

    Owned<BIO> bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.get(), ca.get());
    char *data = nullptr;
    // data points into the BIO's own buffer, so bio must outlive the write.
    const long size = BIO_get_mem_data(bio.get(), &data);
    const std::string caPath = dataDir + "/ca.pem";
    if (size <= 0 || !writeFileAtomic(caPath, std::string_view(data, static_cast<size_t>(size)))) {
        error = "cannot write " + caPath;
        return false;
    }
    out.caPath = caPath;
    // Ownership moves only after the file is written; a failure leaves out untouched. Earlier
    // pointers in out are overwritten, not freed, so pass a fresh one.
    out.leaf = leaf.release();
    out.leafKey = leafKey.release();
    return true;
}

} // namespace panel
