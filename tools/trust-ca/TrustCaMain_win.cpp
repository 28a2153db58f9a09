// quillet-trust-ca CA.pem - makes the current Windows user trust a certificate authority for TLS: the
// certificate goes into the user's Root store, replacing any earlier one with the same subject name (the
// tests make a new authority for each new build tree, so a prefix keeps one of each name, not hundreds).
// Idempotent. Under Wine the Root store is the prefix's registry, and WinHTTP's certificate checks take
// it in besides the host's authorities. Exit status 0 when the authority is trusted, 1 otherwise.
#include <windows.h>
#include <wincrypt.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/UniqueResource.h"
#include "base/WinHandles.h"

namespace {

struct StoreTraits {
    using Type = HCERTSTORE;
    static Type Invalid() noexcept { return nullptr; }
    static void Close(Type store) noexcept { CertCloseStore(store, 0); }
};
using UniqueStore = UniqueResource<StoreTraits>;
using UniqueCertificate = UniqueNullable<PCCERT_CONTEXT, CertFreeCertificateContext>;

int Fail(const char* what) {
    std::fprintf(stderr, "quillet-trust-ca: %s (error %lu)\n", what, GetLastError());
    return 1;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quillet-trust-ca CA.pem\n");
        return 2;
    }
    UniqueFileHandle file(CreateFileW(argv[1], GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) return Fail("cannot open the certificate file");
    std::vector<char> pem(64 << 10);
    DWORD got = 0;
    if (!ReadFile(file.get(), pem.data(), static_cast<DWORD>(pem.size()), &got, nullptr)) return Fail("cannot read it");
    std::vector<BYTE> der(got);
    DWORD derSize = got;
    if (!CryptStringToBinaryA(pem.data(), got, CRYPT_STRING_BASE64HEADER, der.data(), &derSize, nullptr, nullptr))
        return Fail("not a PEM certificate");
    UniqueCertificate ca(CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), derSize));
    if (!ca) return Fail("not a certificate");

    // The user's Root certificates in the registry themselves, not the system store of that name: that one
    // is a collection that also holds the machine's authorities, and Wine hands an addition to it to a
    // member that is never saved.
    UniqueStore root(CertOpenStore(CERT_STORE_PROV_SYSTEM_REGISTRY_W, 0, 0, CERT_SYSTEM_STORE_CURRENT_USER, L"Root"));
    if (!root) return Fail("cannot open the user's Root store");
    // earlier authorities of the same name go (found first, removed after the walk through the store)
    std::vector<PCCERT_CONTEXT> earlier;
    for (PCCERT_CONTEXT c = nullptr; (c = CertEnumCertificatesInStore(root.get(), c)) != nullptr;) {
        if (!CertCompareCertificateName(X509_ASN_ENCODING, &c->pCertInfo->Subject, &ca.get()->pCertInfo->Subject)) continue;
        if (c->cbCertEncoded == ca.get()->cbCertEncoded &&
            std::memcmp(c->pbCertEncoded, ca.get()->pbCertEncoded, c->cbCertEncoded) == 0)
            continue;
        earlier.push_back(CertDuplicateCertificateContext(c));
    }
    for (PCCERT_CONTEXT c : earlier) CertDeleteCertificateFromStore(c);  // frees c as well
    if (!CertAddCertificateContextToStore(root.get(), ca.get(), CERT_STORE_ADD_USE_EXISTING, nullptr))
        return Fail("cannot add the authority to the Root store");
    wchar_t name[256] = {};
    CertGetNameStringW(ca.get(), CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, name, 256);
    std::printf("quillet-trust-ca: trusted \"%ls\"\n", name);
    return 0;
}
