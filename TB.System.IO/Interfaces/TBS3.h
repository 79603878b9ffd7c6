// Signed GET requests for objects in S3-compatible storage (Signature Version 4, HMAC-SHA256).
#pragma once

#include "TBObjectRefBase.h"
#include "TBString.h"
#include "TBTList.h"
#include "TBTypes.h"

class TBStream;
class TBStreamCallback;
class TBStreamHttp;
class TBTime;

// Signs one fixed form of request: GET, no query, an empty payload and the signed headers
// host, x-amz-content-sha256 and x-amz-date. Every text is hashed and signed as UTF-8. The
// keys are the caller's; nothing here keeps them beyond one call.
class TBS3
{
public:
    // Downloads https:// + bucket + hostPart + objectKey into target. hostPart is what follows
    // the bucket in the host name, with the "/" that ends it (".s3.eu-west-1.amazonaws.com/").
    // The callback, when set, hears of every block read. Fails with the HTTP stream's error,
    // the copy's, or "SignedGet.Region". A refusal whose answer names the service's error
    // code raises "SignedGet.Refused" (code, message, URL) before the HTTP stream's record.
    [[nodiscard]] static u32 SignedGet(TBString const& bucket, TBString const& accessKeyId,
                                       TBString const& secretKey, TBString const& hostPart,
                                       TBString const& objectKey, TBStream& target,
                                       R<TBStreamCallback> const& callback);
    // Whether url names an object of the storage: an https URL whose host holds ".s3". Only
    // such a URL is signed: the keys never sign a request that goes in the clear, nor one whose
    // path merely mentions the marker. bucket is the host before ".s3", hostPart the host from
    // ".s3" on with the "/" that ends it, key the rest (empty when the URL names no object).
    static bool SplitObjectURL(TBString const& url, TBString& bucket, TBString& hostPart, TBString& key);
    // The clock's UTC time as 20240105T093007Z and 20240105.
    static void GetDates(TBString& amzDate, TBString& dateStamp);
    // Lower-case hex, two digits per byte.
    static void ToHex(unsigned char const* bytes, int count, TBString& text);
    // Hex of the bytes' SHA-256.
    static void HashHex(void const* bytes, unsigned int count, TBString& text);
    // HMAC-SHA256 of the text's UTF-8 bytes under the key, into 32 bytes.
    static void HmacSHA256(unsigned char const* key, unsigned int keyLength, TBString const& text,
                           unsigned char* out);
    // The signature (64 hex digits) of a canonical request. A secret longer than
    // kMaxSecretUnits fails with "Sign.SecretTooLong".
    [[nodiscard]] static u32 Sign(TBString const& secretKey, TBString const& canonicalRequest,
                                  TBString const& region, TBString const& dateStamp, TBString const& amzDate,
                                  TBString& signature);

    // The signing key is derived in a buffer of fixed size on the stack.
    static constexpr int kMaxSecretUnits = 256;

    // The signing steps of one request, apart from the clock and the transfer.

    // kSigning of the date, region and service (32 bytes into key), wiping every
    // intermediate copy of the secret.
    [[nodiscard]] static u32 _SigningKey(TBString const& secretKey, TBString const& dateStamp,
                                         TBString const& region, unsigned char* key);
    // After a refused signed GET: the service's error code from the answer's body.
    static void _ExplainRefusal(TBStreamHttp& http, TBString const& url);

    static void _GetDates(TBTime const& time, TBString& amzDate, TBString& dateStamp);
    // The text between the host part's first four characters and its first ".amazon" after
    // them. None (or an empty one) raises "SignedGet.Region" (the host part) and fails.
    [[nodiscard]] static u32 _GetRegion(TBString const& hostPart, TBString& region);
    // The object key as it goes into the URL and the canonical request: every UTF-8 byte
    // outside A-Z a-z 0-9 - _ . ~ / becomes %XX (upper-case hex); a "%" followed by two hex
    // digits is taken as already encoded and kept (its digits in upper case).
    static void _EncodeKey(TBString const& objectKey, TBString& encoded);
    // The host as the request's Host header names it: bucket and host part without its closing
    // "/", and without a port when that is https's default (443, written or left empty); another
    // port as its decimal number.
    static TBString _SentHost(TBString const& bucket, TBString const& hostPart);
    static void _CanonicalRequest(TBString const& bucket, TBString const& hostPart,
                                  TBString const& encodedKey, TBString const& amzDate, TBString& canonical);
    static void _StringToSign(TBString const& canonicalRequest, TBString const& region,
                              TBString const& dateStamp, TBString const& amzDate, TBString& stringToSign);
    // URL and headers of the signed request (x-amz-date, x-amz-content-sha256, Authorization).
    [[nodiscard]] static u32 _Prepare(TBString const& bucket, TBString const& accessKeyId,
                                      TBString const& secretKey, TBString const& hostPart,
                                      TBString const& objectKey, TBString const& amzDate,
                                      TBString const& dateStamp, TBString& url, TBTList<TBString>& headers);
};
