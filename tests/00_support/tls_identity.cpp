/*
 * Makes a throwaway TLS identity in memory: a fresh P-256 key and a certificate signed with that
 * same key, both returned as PEM text. The OpenSSL objects sit in owning pointers, so a failed
 * require can throw at any step without leaking them.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <functional>
#include <memory>
#include <stdexcept>

#include "http_fixture_server.h"

namespace jorvo::testing {

namespace {

template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using CertPtr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test certificate: ") + what);
}

void add_extension(X509* cert, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is passed as both issuer and subject, as it signs itself.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "extension");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

std::string to_pem(const std::function<int(BIO*)>& write) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    require(bio && write(bio.get()) == 1, "PEM");
    char* data = nullptr;
    // The pointer leads into the BIO's own memory and the text has no terminating zero, so it is
    // copied by length before the BIO goes.
    const long size = BIO_get_mem_data(bio.get(), &data);
    return std::string(data, static_cast<std::size_t>(size));
}

}  // namespace

TlsIdentity make_self_signed_identity(const std::string& dns_name) {
    KeyPtr key(EVP_EC_gen("P-256"));
    require(key != nullptr, "key");
    CertPtr cert(X509_new());
    require(cert != nullptr, "certificate");
    // Versions count from zero: 2 means X.509 v3, the version that allows extensions.
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), 1);
    // Valid from an hour ago until a day ahead: made at 12:00, it holds from 11:00 until 12:00 the
    // next day.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>(dns_name.c_str()), -1, -1, 0);
    X509_set_issuer_name(cert.get(), name);
    add_extension(cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    add_extension(cert.get(), NID_subject_alt_name, "DNS:" + dns_name);
    // Signing comes last because the signature covers the names, dates, key and extensions set
    // above.
    require(X509_sign(cert.get(), key.get(), EVP_sha256()) > 0, "signature");

    TlsIdentity identity;
    identity.certificate_pem =
        to_pem([&](BIO* bio) { return PEM_write_bio_X509(bio, cert.get()); });
    identity.private_key_pem = to_pem([&](BIO* bio) {
        return PEM_write_bio_PrivateKey(bio, key.get(), nullptr, nullptr, 0, nullptr, nullptr);
    });
    return identity;
}

}  // namespace jorvo::testing
