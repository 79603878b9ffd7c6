/*
 * Downloads objects from S3 with requests signed by the AWS4-HMAC-SHA256 scheme. SignedGet takes
 * the dates, has _Prepare build the URL and the signed headers, opens the URL and copies the reply
 * to the target. What is signed must equal what is sent, so the same encoded key, date and payload
 * hash go into the canonical request and into the URL or headers. The host part runs from the
 * point after the bucket through the slash before the key, in every method that takes one. A
 * refusal's XML answer is turned into an error record.
 */
#include "TBS3.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamHttp.h"
#include "TBSystemDataInternal.h"
#include "TBTime.h"
#include "TBXmlDom.h"
#include "TBXmlParser.h"

namespace
{

constexpr char16_t kAlgorithm[] = u"AWS4-HMAC-SHA256";
// Holds the same names as kService and kScopeTerminator. The scope text and the key derivation
// must agree, so these three change together.
constexpr char16_t kServiceScope[] = u"/s3/aws4_request";
constexpr char16_t kService[] = u"s3";
constexpr char16_t kScopeTerminator[] = u"aws4_request";
// The names are in lower case and sorted, as the signing scheme demands, and the header lines in
// _CanonicalRequest keep the same order.
constexpr char16_t kSignedHeaders[] = u"host;x-amz-content-sha256;x-amz-date";
// SHA-256 of zero bytes: the payload of every request signed here.
constexpr char16_t kEmptyPayloadHash[] = u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855";
constexpr char16_t kRegionEnd[] = u".amazon";
// The host part begins with a point and the service's three-character prefix.
constexpr int kHostPrefixUnits = 4;
constexpr int kDigestBytes = TBCryptoSHA256::kDigestBytes;
constexpr int kHttpsPort = 443;
constexpr int kMaxPort = 65535;

// Hands the text's UTF-8 bytes to sink(bytes, count) piece by piece, so that no text is too long
// for a buffer; a surrogate pair is never split between pieces.
template <class Sink> void ForEachUTF8Piece(TBString const& text, Sink const& sink)
{
    constexpr int kPieceUnits = 256;
    // Three bytes for each unit, and one for the terminating 0.
    char bytes[kPieceUnits * 3 + 1];
    char16_t const* units = text.GetChars();
    int length = text.GetLength();
    for (int at = 0; at < length;)
    {
        int n = length - at < kPieceUnits ? length - at : kPieceUnits;
        // When unit 256 of a full piece is a high surrogate, the piece ends at 255 units and the
        // pair opens the next one. The last piece is not shortened, so the loop always advances.
        if (at + n < length && TBIsHighSurrogate(units[at + n - 1]))
            n--;
        int count = TBStringUTF16_UTF8(units + at, n, bytes, sizeof bytes);
        sink(bytes, count);
        at += n;
    }
}

// The slash passes too, so that a key such as "a/b" keeps its path form.
bool IsUnreservedInKey(char16_t unit)
{
    return (unit >= u'A' && unit <= u'Z') || (unit >= u'a' && unit <= u'z') ||
           (unit >= u'0' && unit <= u'9') || unit == u'-' || unit == u'_' || unit == u'.' || unit == u'~' ||
           unit == u'/';
}

char16_t UpperHex(char16_t unit)
{
    return unit >= u'a' && unit <= u'f' ? char16_t(unit - u'a' + u'A') : unit;
}

void AppendEscaped(TBTList<char16_t>& out, u8 byte)
{
    static char16_t const digits[] = u"0123456789ABCDEF";
    out.Add(u'%');
    out.Add(digits[byte >> 4]);
    out.Add(digits[byte & 0xF]);
}

} // namespace

// 3:04:05 on 2 January 2024 in UTC gives the stamp "20240102" and the date "20240102T030405Z".
void TBS3::_GetDates(TBTime const& time, TBString& amzDate, TBString& dateStamp)
{
    int year, month, day, hour, minute, second;
    time.GetUTC(year, month, day, hour, minute, second);
    char text[64];
    snprintf(text, sizeof text, "%d%02d%02d", year, month, day);
    dateStamp = TBString::FromBytes(text, TBString::kEncodingUTF8);
    snprintf(text, sizeof text, "%d%02d%02dT%02d%02d%02dZ", year, month, day, hour, minute, second);
    amzDate = TBString::FromBytes(text, TBString::kEncodingUTF8);
}

// One reading of the clock serves both texts, so their days agree even around midnight.
void TBS3::GetDates(TBString& amzDate, TBString& dateStamp)
{
    _GetDates(TBTime::Now(), amzDate, dateStamp);
}

// Each byte gives two lower-case digits, the high half first: 0x2F becomes "2f". The signing
// scheme compares the digits as text, so their case matters.
void TBS3::ToHex(unsigned char const* bytes, int count, TBString& text)
{
    static char16_t const digits[] = u"0123456789abcdef";
    // Returns early so that GetBuffer is not asked for a zero or negative size.
    if (count <= 0)
    {
        text = TBString();
        return;
    }
    char16_t* out = text.GetBuffer(count * 2);
    for (int i = 0; i < count; i++)
    {
        out[2 * i] = digits[bytes[i] >> 4];
        out[2 * i + 1] = digits[bytes[i] & 0xF];
    }
}

void TBS3::HashHex(void const* bytes, unsigned int count, TBString& text)
{
    u8 digest[kDigestBytes];
    TBCryptoSHA256::Hash(bytes, count, digest);
    ToHex(digest, kDigestBytes, text);
}

// The text enters the HMAC as UTF-8, piece by piece, and the result does not depend on where the
// pieces end. The out buffer must have room for kDigestBytes bytes.
void TBS3::HmacSHA256(unsigned char const* key, unsigned int keyLength, TBString const& text,
                      unsigned char* out)
{
    TBCryptoSHA256::HMACContext context;
    TBCryptoSHA256::HMACStart(context, key, keyLength);
    ForEachUTF8Piece(text, [&](char const* bytes, int count)
                     { TBCryptoSHA256::HMACUpdate(context, bytes, size_t(count)); });
    TBCryptoSHA256::HMACFinish(context, out, kDigestBytes);
    // The padded key blocks are absorbed in the context's state.
    explicit_bzero(&context, sizeof context);
}

// Gives four lines: the algorithm, the full date, the scope, and the hash of the canonical request
// in hex. The scope reads like "20240102/eu-west-1/s3/aws4_request", and SignedGet's Authorization
// header repeats it after the access key id.
void TBS3::_StringToSign(TBString const& canonicalRequest, TBString const& region, TBString const& dateStamp,
                         TBString const& amzDate, TBString& stringToSign)
{
    TBCryptoSHA256::Context context;
    TBCryptoSHA256::Init(context);
    ForEachUTF8Piece(canonicalRequest, [&](char const* bytes, int count)
                     { TBCryptoSHA256::Update(context, bytes, size_t(count)); });
    u8 digest[kDigestBytes];
    TBCryptoSHA256::Final(context, digest);
    TBString hash;
    ToHex(digest, kDigestBytes, hash);
    stringToSign = TBString(kAlgorithm) + u"\n" + amzDate + u"\n" + dateStamp + u"/" + region +
                   kServiceScope + u"\n" + hash;
}

// Derives the key for one day, region and service by four chained HMACs, each keyed with the
// result of the one before. The key buffer must hold kDigestBytes bytes; it stays unwritten when
// the secret is too long.
u32 TBS3::_SigningKey(TBString const& secretKey, TBString const& dateStamp, TBString const& region,
                      unsigned char* key)
{
    // The buffer below is sized for kMaxSecretUnits units, so the length must be checked before
    // the conversion.
    if (secretKey.GetLength() > kMaxSecretUnits)
    {
        TBError::Set(__FILE__, __LINE__, "Sign.SecretTooLong") << TBString::FromInt(kMaxSecretUnits);
        return 1;
    }
    // The secret goes from the caller's string straight into this buffer: no copy of it
    // is made on the heap, and every byte of it is wiped before the call returns.
    char secret[4 + kMaxSecretUnits * 3 + 1];
    memcpy(secret, "AWS4", 4);
    int count =
        TBStringUTF16_UTF8(secretKey.GetChars(), secretKey.GetLength(), secret + 4, sizeof secret - 4);
    u8 next[kDigestBytes];
    // The order is fixed by the scheme: date, region, service, terminator. The results alternate
    // between the two buffers, so each step reads one and writes the other, and the fourth lands
    // in next.
    HmacSHA256(reinterpret_cast<u8 const*>(secret), u32(4 + count), dateStamp, key);
    HmacSHA256(key, kDigestBytes, region, next);
    HmacSHA256(next, kDigestBytes, kService, key);
    HmacSHA256(key, kDigestBytes, kScopeTerminator, next);
    memcpy(key, next, kDigestBytes);
    explicit_bzero(secret, sizeof secret);
    explicit_bzero(next, sizeof next);
    return 0;
}

// Signs the string to sign with the derived key and returns the MAC as 64 hex digits. The
// signature is left as it was when the secret is too long.
u32 TBS3::Sign(TBString const& secretKey, TBString const& canonicalRequest, TBString const& region,
               TBString const& dateStamp, TBString const& amzDate, TBString& signature)
{
    TBString stringToSign;
    _StringToSign(canonicalRequest, region, dateStamp, amzDate, stringToSign);
    u8 key[kDigestBytes];
    if (_SigningKey(secretKey, dateStamp, region, key))
        return 1;
    u8 mac[kDigestBytes];
    HmacSHA256(key, kDigestBytes, stringToSign, mac);
    // This key could sign other requests for the same day, region and service, so it is not left
    // on the stack.
    explicit_bzero(key, sizeof key);
    ToHex(mac, kDigestBytes, signature);
    return 0;
}

// Takes the text between the four-unit prefix and ".amazon": ".s3.eu-west-1.amazonaws.com/" has
// the end at 13 and gives "eu-west-1". A host without a region, such as ".s3.amazonaws.com/", has
// ".amazon" at 3, before the search starts, and fails.
u32 TBS3::_GetRegion(TBString const& hostPart, TBString& region)
{
    int end = hostPart.Find(TBString(kRegionEnd), kHostPrefixUnits);
    if (end <= kHostPrefixUnits)
    {
        TBError::Set(__FILE__, __LINE__, "SignedGet.Region") << hostPart;
        return 1;
    }
    region = hostPart.Mid(kHostPrefixUnits, end - kHostPrefixUnits);
    return 0;
}

// Escapes the key's UTF-8 bytes but keeps escapes that are there already, with their digits in
// upper case: "a b%2fc" becomes "a%20b%2Fc". A percent sign without two hex digits behind it is
// escaped itself, as "%25". The result goes into both the URL and the canonical request.
void TBS3::_EncodeKey(TBString const& objectKey, TBString& encoded)
{
    char16_t const* units = objectKey.GetChars();
    int length = objectKey.GetLength();
    TBTList<char16_t> out;
    for (int i = 0; i < length; i++)
    {
        char16_t unit = units[i];
        if (IsUnreservedInKey(unit))
        {
            out.Add(unit);
            continue;
        }
        // Download lists may hold keys that are encoded already.
        if (unit == u'%' && i + 2 < length && TBHexDigit(units[i + 1]) != kTBNotHex &&
            TBHexDigit(units[i + 2]) != kTBNotHex)
        {
            out.Add(u'%');
            out.Add(UpperHex(units[i + 1]));
            out.Add(UpperHex(units[i + 2]));
            i += 2;
            continue;
        }
        // A surrogate pair is converted as one character and gives four escaped bytes. Its halves
        // converted one by one would give different bytes.
        int n = TBIsHighSurrogate(unit) && i + 1 < length && TBIsLowSurrogate(units[i + 1]) ? 2 : 1;
        char bytes[8];
        int count = TBStringUTF16_UTF8(units + i, n, bytes, sizeof bytes);
        for (int b = 0; b < count; b++)
            AppendEscaped(out, u8(bytes[b]));
        i += n - 1;
    }
    encoded = out.GetCount() ? TBString(&out[0], out.GetCount()) : TBString();
}

// Bucket and host part without the closing slash, with the port in the form the Host header has:
// ":443" and a bare ":" are dropped, ":08443" becomes ":8443".
TBString TBS3::_SentHost(TBString const& bucket, TBString const& hostPart)
{
    TBString const host = bucket + hostPart.Mid(0, hostPart.GetLength() - 1);
    int const colon = host.ReverseFind(u':');
    if (colon < 0)
        return host;
    char16_t const* units = host.GetChars();
    int const length = host.GetLength();
    int port = 0;
    for (int i = colon + 1; i < length; i++)
    {
        // No port the HTTP layer would take: signed as written, the request fails on its own.
        if (units[i] < u'0' || units[i] > u'9' || port > kMaxPort)
            return host;
        // The check above runs before each digit, so the value multiplied is at most 65535 and the
        // result, at most 655359, cannot overflow.
        port = port * 10 + (units[i] - u'0');
    }
    // The loop tests the value before a digit is added, so a number such as 65536 that passes the
    // maximum with its last digit is caught here.
    if (port > kMaxPort)
        return host;
    // The HTTP layer names the default port of https in the Host header only by leaving it
    // out (an empty port is that one), and any other as its number.
    if (colon + 1 == length || port == kHttpsPort)
        return host.Mid(0, colon);
    return host.Mid(0, colon + 1) + TBString::FromInt(port);
}

void TBS3::_CanonicalRequest(TBString const& bucket, TBString const& hostPart, TBString const& encodedKey,
                             TBString const& amzDate, TBString& canonical)
{
    // The signed host is the Host header that goes out, which is not always the URL's text.
    TBString const host = _SentHost(bucket, hostPart);
    // The empty line after the key stands for the query string, which these requests do not have.
    // The one after the date ends the header block. A changed line break here changes the hash,
    // and the service would refuse the signature.
    canonical = TBString(u"GET\n/") + encodedKey + u"\n\nhost:" + host + u"\nx-amz-content-sha256:" +
                kEmptyPayloadHash + u"\nx-amz-date:" + amzDate + u"\n\n" + kSignedHeaders + u"\n" +
                kEmptyPayloadHash;
}

// Builds the URL and the three headers for one GET. Both outputs are written only after the region
// was found and the signing succeeded, so a failure leaves them as they were.
u32 TBS3::_Prepare(TBString const& bucket, TBString const& accessKeyId, TBString const& secretKey,
                   TBString const& hostPart, TBString const& objectKey, TBString const& amzDate,
                   TBString const& dateStamp, TBString& url, TBTList<TBString>& headers)
{
    TBString region;
    if (_GetRegion(hostPart, region))
        return 1;
    TBString key;
    _EncodeKey(objectKey, key);
    TBString canonical;
    _CanonicalRequest(bucket, hostPart, key, amzDate, canonical);
    TBString signature;
    if (Sign(secretKey, canonical, region, dateStamp, amzDate, signature))
        return 1;

    url = TBString(u"https://") + bucket + hostPart + key;
    headers.RemoveAll();
    // These two values must be the ones that were signed. The host is signed as well but not
    // listed here, because the HTTP layer sends that header itself.
    headers.Add(TBString(u"x-amz-date: ") + amzDate);
    headers.Add(TBString(u"x-amz-content-sha256: ") + kEmptyPayloadHash);
    headers.Add(TBString(u"Authorization: ") + kAlgorithm + u" Credential=" + accessKeyId + u"/" + dateStamp +
                u"/" + region + kServiceScope + u",SignedHeaders=" + kSignedHeaders + u",Signature=" +
                signature);
    return 0;
}

// After the scheme, "b.s3.eu-west-1.amazonaws.com/a/x.bin" gives bucket "b", host part
// ".s3.eu-west-1.amazonaws.com/" and key "a/x.bin". When it returns false the three outputs are
// empty.
bool TBS3::SplitObjectURL(TBString const& url, TBString& bucket, TBString& hostPart, TBString& key)
{
    static constexpr char16_t kHttps[] = u"https://";
    static constexpr char16_t kMarker[] = u".s3";
    bucket = hostPart = key = TBString();
    if (!url.StartsWith(kHttps))
        return false;
    TBString const rest = url.Mid(TBStringLength(kHttps), -1);
    i32 const hostEnd = rest.Find(u'/');
    i32 const marker = rest.Find(TBString(kMarker));
    // A marker behind the first slash is part of the key and says nothing about the host.
    if (marker < 0 || (hostEnd >= 0 && marker > hostEnd))
        return false;
    bucket = rest.Mid(0, marker);
    if (hostEnd < 0)
    {
        // The slash is added because _SentHost cuts the last unit and _Prepare puts the key right
        // behind the host part.
        hostPart = rest.Mid(marker, -1) + u"/";
        return true;
    }
    hostPart = rest.Mid(marker, hostEnd + 1 - marker);
    key = rest.Mid(hostEnd + 1, -1);
    return true;
}

u32 TBS3::SignedGet(TBString const& bucket, TBString const& accessKeyId, TBString const& secretKey,
                    TBString const& hostPart, TBString const& objectKey, TBStream& target,
                    R<TBStreamCallback> const& callback)
{
    // The dates are taken here, just before sending, because the service accepts a signed date
    // only for a short time.
    TBString amzDate, dateStamp;
    GetDates(amzDate, dateStamp);
    TBString url;
    TBTList<TBString> headers;
    if (_Prepare(bucket, accessKeyId, secretKey, hostPart, objectKey, amzDate, dateStamp, url, headers))
        return 1;
    TBStreamHttp http;
    // The storage service speaks no error-list protocol: its refusals are explained below.
    http.SetServerErrorLists(false);
    if (callback)
        http.SetCallback(callback);
    if (http.Open(TBString(u"GET"), url, nullptr, 0, headers))
    {
        // The refusal's body is read from this same stream, so it must happen before http is
        // destroyed.
        _ExplainRefusal(http, url);
        return 1;
    }
    return TBStream::Copy(http, target);
}

// Puts the service's own code and message in front of the error records of a failed Open. Only the
// two HTTP status errors are looked into; other errors stay as they are.
void TBS3::_ExplainRefusal(TBStreamHttp& http, TBString const& url)
{
    // This is a copy, because reading and parsing the body may change the current error. The
    // records reference points into the copy and stays valid through the calls below.
    TBError const refused = TBError::GetCurrent();
    TBTList<TBError::Error> const& records = refused.GetErrors();
    if (records.GetCount() == 0)
        return;
    std::string const id = records[0].id;
    if (id != "OpenURL.HttpStatus" && id != "OpenURL.Unauthorized")
        return;
    // The service says why in an XML body: "<Error><Code>AccessDenied</Code><Message>...".
    http.SetCallback(R<TBStreamCallback>());
    TBStreamBufferMemory body;
    TBXmlDom answer;
    TBString code;
    if (http.ReadErrorBody(body, url) == 0 && body.SetPos64(0) == 0 &&
        TBXmlParser::Parse(body, answer) == 0 && answer.name == u"Error")
        code = answer.GetChildValue(u"Code");
    if (code.IsEmpty())
    {
        // Without a code in the answer the first error is put back, which also drops records that
        // the attempt to read the body left.
        TBError::GetCurrent() = refused;
        return;
    }
    TBError::Set(__FILE__, __LINE__, "SignedGet.Refused") << code << answer.GetChildValue(u"Message") << url;
    // The saved records follow the new one, so the HTTP status stays visible behind the service's
    // reason.
    for (i32 i = 0; i < records.GetCount(); i++)
        TBError::GetCurrent().GetErrors().Add(records[i]);
}
