#pragma once

// OpenSSL's crypto library, opened with dlopen the first time a PDF is signed or a
// signature is checked, so a run that does neither (a text statement, most PDFs) never
// maps it. Included by the signing code alone, after OpenSSL's own headers: each OpenSSL
// function it calls is named here, with its type taken from those headers, and its name is
// then made to mean the call through the opened library (OpenSSL's stack macros and
// OPENSSL_free, made of such functions, follow).

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <type_traits>

namespace tavorin::libcrypto {

// The library's function of that name; a library that cannot be opened, or lacks the
// function, is a ComponentError naming it.
void* symbol(const char* name);

template <typename Signature> struct Call;
template <typename R, typename... A> struct Call<R(A...)> {
    template <const char* Name> static R through(A... arguments) {
        static const auto function = reinterpret_cast<R (*)(A...)>(symbol(Name));
        return function(arguments...);
    }
};

} // namespace tavorin::libcrypto

#define TAVORIN_LIBCRYPTO(name)                                                                    \
    namespace tavorin::libcrypto {                                                                 \
    inline constexpr char name##Name[] = #name;                                                    \
    inline constexpr auto* name##Call =                                                            \
        &Call<std::remove_pointer_t<decltype(&::name)>>::template through<name##Name>;             \
    }

TAVORIN_LIBCRYPTO(ASN1_STRING_to_UTF8)
TAVORIN_LIBCRYPTO(ASN1_TIME_free)
TAVORIN_LIBCRYPTO(ASN1_TIME_set)
TAVORIN_LIBCRYPTO(ASN1_TIME_to_tm)
TAVORIN_LIBCRYPTO(BIO_free_all)
TAVORIN_LIBCRYPTO(BIO_new_mem_buf)
TAVORIN_LIBCRYPTO(CMS_ContentInfo_free)
TAVORIN_LIBCRYPTO(CMS_add1_cert)
TAVORIN_LIBCRYPTO(CMS_add1_signer)
TAVORIN_LIBCRYPTO(CMS_final)
TAVORIN_LIBCRYPTO(CMS_get0_signers)
TAVORIN_LIBCRYPTO(CMS_sign)
TAVORIN_LIBCRYPTO(CMS_signed_add1_attr_by_NID)
TAVORIN_LIBCRYPTO(CMS_verify)
TAVORIN_LIBCRYPTO(CRYPTO_free)
TAVORIN_LIBCRYPTO(ERR_clear_error)
TAVORIN_LIBCRYPTO(EVP_PKEY_free)
TAVORIN_LIBCRYPTO(EVP_sha256)
TAVORIN_LIBCRYPTO(OPENSSL_sk_free)
TAVORIN_LIBCRYPTO(OPENSSL_sk_num)
TAVORIN_LIBCRYPTO(OPENSSL_sk_pop_free)
TAVORIN_LIBCRYPTO(OPENSSL_sk_value)
TAVORIN_LIBCRYPTO(PKCS12_free)
TAVORIN_LIBCRYPTO(PKCS12_parse)
TAVORIN_LIBCRYPTO(PKCS12_verify_mac)
TAVORIN_LIBCRYPTO(X509_NAME_ENTRY_get_data)
TAVORIN_LIBCRYPTO(X509_NAME_get_entry)
TAVORIN_LIBCRYPTO(X509_NAME_get_index_by_NID)
TAVORIN_LIBCRYPTO(X509_NAME_oneline)
TAVORIN_LIBCRYPTO(X509_check_private_key)
TAVORIN_LIBCRYPTO(X509_cmp_time)
TAVORIN_LIBCRYPTO(X509_digest)
TAVORIN_LIBCRYPTO(X509_free)
TAVORIN_LIBCRYPTO(X509_get0_notAfter)
TAVORIN_LIBCRYPTO(X509_get0_notBefore)
TAVORIN_LIBCRYPTO(X509_get_subject_name)
TAVORIN_LIBCRYPTO(d2i_CMS_ContentInfo)
TAVORIN_LIBCRYPTO(d2i_PKCS12)
TAVORIN_LIBCRYPTO(i2d_CMS_ContentInfo)

#undef TAVORIN_LIBCRYPTO

#define ASN1_STRING_to_UTF8 ::tavorin::libcrypto::ASN1_STRING_to_UTF8Call
#define ASN1_TIME_free ::tavorin::libcrypto::ASN1_TIME_freeCall
#define ASN1_TIME_set ::tavorin::libcrypto::ASN1_TIME_setCall
#define ASN1_TIME_to_tm ::tavorin::libcrypto::ASN1_TIME_to_tmCall
#define BIO_free_all ::tavorin::libcrypto::BIO_free_allCall
#define BIO_new_mem_buf ::tavorin::libcrypto::BIO_new_mem_bufCall
#define CMS_ContentInfo_free ::tavorin::libcrypto::CMS_ContentInfo_freeCall
#define CMS_add1_cert ::tavorin::libcrypto::CMS_add1_certCall
#define CMS_add1_signer ::tavorin::libcrypto::CMS_add1_signerCall
#define CMS_final ::tavorin::libcrypto::CMS_finalCall
#define CMS_get0_signers ::tavorin::libcrypto::CMS_get0_signersCall
#define CMS_sign ::tavorin::libcrypto::CMS_signCall
#define CMS_signed_add1_attr_by_NID ::tavorin::libcrypto::CMS_signed_add1_attr_by_NIDCall
#define CMS_verify ::tavorin::libcrypto::CMS_verifyCall
#define CRYPTO_free ::tavorin::libcrypto::CRYPTO_freeCall
#define ERR_clear_error ::tavorin::libcrypto::ERR_clear_errorCall
#define EVP_PKEY_free ::tavorin::libcrypto::EVP_PKEY_freeCall
#define EVP_sha256 ::tavorin::libcrypto::EVP_sha256Call
#define OPENSSL_sk_free ::tavorin::libcrypto::OPENSSL_sk_freeCall
#define OPENSSL_sk_num ::tavorin::libcrypto::OPENSSL_sk_numCall
#define OPENSSL_sk_pop_free ::tavorin::libcrypto::OPENSSL_sk_pop_freeCall
#define OPENSSL_sk_value ::tavorin::libcrypto::OPENSSL_sk_valueCall
#define PKCS12_free ::tavorin::libcrypto::PKCS12_freeCall
#define PKCS12_parse ::tavorin::libcrypto::PKCS12_parseCall
#define PKCS12_verify_mac ::tavorin::libcrypto::PKCS12_verify_macCall
#define X509_NAME_ENTRY_get_data ::tavorin::libcrypto::X509_NAME_ENTRY_get_dataCall
#define X509_NAME_get_entry ::tavorin::libcrypto::X509_NAME_get_entryCall
#define X509_NAME_get_index_by_NID ::tavorin::libcrypto::X509_NAME_get_index_by_NIDCall
#define X509_NAME_oneline ::tavorin::libcrypto::X509_NAME_onelineCall
#define X509_check_private_key ::tavorin::libcrypto::X509_check_private_keyCall
#define X509_cmp_time ::tavorin::libcrypto::X509_cmp_timeCall
#define X509_digest ::tavorin::libcrypto::X509_digestCall
#define X509_free ::tavorin::libcrypto::X509_freeCall
#define X509_get0_notAfter ::tavorin::libcrypto::X509_get0_notAfterCall
#define X509_get0_notBefore ::tavorin::libcrypto::X509_get0_notBeforeCall
#define X509_get_subject_name ::tavorin::libcrypto::X509_get_subject_nameCall
#define d2i_CMS_ContentInfo ::tavorin::libcrypto::d2i_CMS_ContentInfoCall
#define d2i_PKCS12 ::tavorin::libcrypto::d2i_PKCS12Call
#define i2d_CMS_ContentInfo ::tavorin::libcrypto::i2d_CMS_ContentInfoCall
