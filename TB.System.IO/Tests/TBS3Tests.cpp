#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <memory>
#include <utility>
#include <string>
#include <vector>

#include "TBCryptoSHA256.h"
#include "TBError.h"
#include "TBS3.h"
#include "TBSettings.h"
#include "TBStreamBufferMemory.h"
#include "TBStreamHttp.h"
#include "TBStreamTestSupport.h"
#include "TBString.h"
#include "TBTime.h"
#include "TBTestProcess.h"
#include "TBTestString.h"

#include "Support/TBHttpTestServer.h"

namespace
{

TBString S(std::string const& utf8)
{
    return TBString::FromBytes(utf8.c_str(), TBString::kEncodingUTF8);
}

std::string ToFieldLine(std::string const& text)
{
    static char const digits[] = "0123456789abcdef";
    std::string line = "x";
    for (unsigned char c : text)
    {
        line += digits[c >> 4];
        line += digits[c & 0xF];
    }
    return line;
}

std::string FromFieldLine(std::string const& line)
{
    std::string text;
    for (size_t i = 1; i + 1 < line.size(); i += 2)
        text += char(std::stoi(line.substr(i, 2), nullptr, 16));
    return text;
}

struct Request
{
    std::string bucket;
    std::string hostPart;
    std::string key;
    std::string accessKeyId;
    std::string secretKey;
    std::string amzDate;
    std::string region; // what the host part must yield
};

struct Signed
{
    std::string url;
    std::string canonical;
    std::string stringToSign;
    std::string signature;
    std::string authorization;
};

// The reference: botocore signs every request of the table in one python run.
std::vector<Signed> SignWithBotocore(std::vector<Request> const& requests)
{
    TBTestTempDir dir;
    std::string input = dir.File("requests.txt");
    {
        std::ofstream out(input);
        for (Request const& r : requests)
            for (std::string const* field :
                 {&r.bucket, &r.hostPart, &r.key, &r.accessKeyId, &r.secretKey, &r.amzDate, &r.region})
                out << ToFieldLine(*field) << "\n";
    }
    std::string output;
    int code = TBTestRun(
        {"/usr/bin/python3", TBTestSourceDir() + "/TB.System.IO/Tests/Python/TBS3BotocoreSign.py", input},
        output);
    EXPECT_EQ(code, 0);
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < output.size())
    {
        size_t end = output.find('\n', at);
        if (end == std::string::npos)
            end = output.size();
        lines.push_back(FromFieldLine(output.substr(at, end - at)));
        at = end + 1;
    }
    std::vector<Signed> result;
    EXPECT_EQ(lines.size(), requests.size() * 5);
    for (size_t i = 0; i + 4 < lines.size(); i += 5)
        result.push_back({lines[i], lines[i + 1], lines[i + 2], lines[i + 3], lines[i + 4]});
    return result;
}

} // namespace

TEST(TBS3Tests, DatesFromTheClockInUTC)
{
    // 2024-01-05 09:30:07 UTC, whatever the process's time zone says.
    char const* oldZone = getenv("TZ");
    std::string saved = oldZone ? oldZone : "";
    setenv("TZ", "Pacific/Kiritimati", 1); // UTC+14: already the next day locally
    tzset();
    TBString amzDate, dateStamp;
    TBS3::_GetDates(TBTime::FromTimeT(1704447007), amzDate, dateStamp);
    EXPECT_EQ(TBTestUTF8(amzDate), "20240105T093007Z");
    EXPECT_EQ(TBTestUTF8(dateStamp), "20240105");
    TBS3::_GetDates(TBTime::FromTimeT(4102444799), amzDate, dateStamp);
    EXPECT_EQ(TBTestUTF8(amzDate), "20991231T235959Z");
    EXPECT_EQ(TBTestUTF8(dateStamp), "20991231");
    if (oldZone)
        setenv("TZ", saved.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();

    // The clock's own reading lies between two readings of the system's UTC clock.
    auto format = [](time_t t)
    {
        struct tm parts;
        gmtime_r(&t, &parts);
        char text[32];
        strftime(text, sizeof text, "%Y%m%dT%H%M%SZ", &parts);
        return std::string(text);
    };
    std::string before = format(time(nullptr));
    TBS3::GetDates(amzDate, dateStamp);
    std::string after = format(time(nullptr));
    EXPECT_TRUE(TBTestUTF8(amzDate) == before || TBTestUTF8(amzDate) == after) << TBTestUTF8(amzDate);
    EXPECT_EQ(TBTestUTF8(dateStamp), TBTestUTF8(amzDate).substr(0, 8));
}

TEST(TBS3Tests, HexAndDigests)
{
    TBString text;
    unsigned char const bytes[] = {0x00, 0x0f, 0xa5, 0xff};
    TBS3::ToHex(bytes, 4, text);
    EXPECT_EQ(TBTestUTF8(text), "000fa5ff");
    TBS3::ToHex(bytes, 0, text);
    EXPECT_TRUE(text.IsEmpty());
    TBS3::HashHex("", 0, text);
    EXPECT_EQ(TBTestUTF8(text), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    TBS3::HashHex("abc", 3, text);
    EXPECT_EQ(TBTestUTF8(text), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");

    // The text is signed as UTF-8: "é" is the two bytes c3 a9.
    unsigned char mac[32], expected[32];
    TBS3::HmacSHA256(reinterpret_cast<unsigned char const*>("key"), 3, S("caf\xc3\xa9"), mac);
    TBCryptoSHA256::HMAC("key", 3, "caf\xc3\xa9", 5, expected, 32);
    EXPECT_EQ(memcmp(mac, expected, 32), 0);
}

TEST(TBS3Tests, ObjectURLsAreHttpsWithTheMarkerInTheHost)
{
    struct Case
    {
        char const* url;
        bool object;
        char const* bucket;
        char const* hostPart;
        char const* key;
    };
    Case const cases[] = {
        {"https://tb-install.s3.eu-west-1.amazonaws.com/release/1.0/data.bin", true, "tb-install",
         ".s3.eu-west-1.amazonaws.com/", "release/1.0/data.bin"},
        {"https://b.s3.example/k", true, "b", ".s3.example/", "k"},
        {"https://b.s3.example/a.s3/b", true, "b", ".s3.example/", "a.s3/b"},
        // No object named: the bucket itself.
        {"https://b.s3.example/", true, "b", ".s3.example/", ""},
        {"https://b.s3.example", true, "b", ".s3.example/", ""},
        // Never signed: in the clear, or the marker only in the path.
        {"http://b.s3.example/k", false, "", "", ""},
        {"HTTPS://b.s3.example/k", false, "", "", ""},
        {"https://files.example/b.s3/k", false, "", "", ""},
        {"https://files.example/", false, "", "", ""},
        {"ftp://b.s3.example/k", false, "", "", ""},
    };
    for (Case const& c : cases)
    {
        TBString bucket = u"x", hostPart = u"x", key = u"x";
        EXPECT_EQ(TBS3::SplitObjectURL(TBTestString(c.url), bucket, hostPart, key), c.object) << c.url;
        EXPECT_EQ(TBTestUTF8(bucket), c.bucket) << c.url;
        EXPECT_EQ(TBTestUTF8(hostPart), c.hostPart) << c.url;
        EXPECT_EQ(TBTestUTF8(key), c.key) << c.url;
    }
}

TEST(TBS3Tests, RegionFromTheHostPart)
{
    struct Case
    {
        char const* hostPart;
        char const* region;
    };
    Case const good[] = {
        {".s3.eu-west-1.amazonaws.com/", "eu-west-1"},
        {".s3-us-west-2.amazonaws.com/", "us-west-2"},
        {".s3.cn-north-1.amazonaws.com.cn/", "cn-north-1"},
        // Literal: whatever lies between the prefix and the provider's domain.
        {".s3.dualstack.us-east-1.amazonaws.com/", "dualstack.us-east-1"},
    };
    for (Case const& c : good)
    {
        TBString region;
        EXPECT_EQ(TBS3::_GetRegion(S(c.hostPart), region), 0u) << c.hostPart;
        EXPECT_EQ(TBTestUTF8(region), c.region);
    }
    char const* const bad[] = {".s3.amazonaws.com/",  ".s3.example.com/", "", ".s3",
                               ".s3-.amazonaws.com/", "x.amazonaws.com/"};
    for (char const* hostPart : bad)
    {
        TBError::GetCurrent().GetErrors().RemoveAll();
        TBString region;
        EXPECT_EQ(TBS3::_GetRegion(S(hostPart), region), 1u) << hostPart;
        ASSERT_EQ(TBTestErrorId(), "SignedGet.Region") << hostPart;
        TBError::Error const& error = TBError::GetCurrent().GetErrors()[0];
        EXPECT_EQ(TBTestUTF8(error.args[0]), hostPart);
        EXPECT_STREQ(strrchr(error.source, '/') + 1, "TBS3.cpp");
    }
}

TEST(TBS3Tests, ObjectKeysArePercentEncoded)
{
    struct Case
    {
        char const* key;
        char const* encoded;
    };
    Case const cases[] = {
        {"", ""},
        {"a/b/c.txt", "a/b/c.txt"},
        {"AZaz09-_.~/", "AZaz09-_.~/"},
        {"my file.txt", "my%20file.txt"},
        {"a+b=c&d?e#f", "a%2Bb%3Dc%26d%3Fe%23f"},
        {"caf\xc3\xa9", "caf%C3%A9"},
        {"\xf0\x9f\x98\x80", "%F0%9F%98%80"}, // a surrogate pair: one four-byte character
        {"dir//x", "dir//x"},
        // Already encoded sequences stay, their digits in upper case; a lone "%" is encoded.
        {"a%20b", "a%20b"},
        {"a%2fb", "a%2Fb"},
        {"100%", "100%25"},
        {"a%zz", "a%25zz"},
        {"a%2", "a%252"},
    };
    for (Case const& c : cases)
    {
        TBString encoded;
        TBS3::_EncodeKey(S(c.key), encoded);
        EXPECT_EQ(TBTestUTF8(encoded), c.encoded) << c.key;
    }
}

TEST(TBS3Tests, RequestOfThePublishedForm)
{
    TBString url;
    TBTList<TBString> headers;
    ASSERT_EQ(TBS3::_Prepare(S("examplebucket"), S("AKIAIOSFODNN7EXAMPLE"),
                             S("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY"), S(".s3.eu-west-1.amazonaws.com/"),
                             S("dir/my file.txt"), S("20240105T093007Z"), S("20240105"), url, headers),
              0u);
    EXPECT_EQ(TBTestUTF8(url), "https://examplebucket.s3.eu-west-1.amazonaws.com/dir/my%20file.txt");
    ASSERT_EQ(headers.GetCount(), 3);
    EXPECT_EQ(TBTestUTF8(headers[0]), "x-amz-date: 20240105T093007Z");
    EXPECT_EQ(TBTestUTF8(headers[1]),
              "x-amz-content-sha256: e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    std::string authorization = TBTestUTF8(headers[2]);
    std::string prefix =
        "Authorization: AWS4-HMAC-SHA256 Credential=AKIAIOSFODNN7EXAMPLE/20240105/eu-west-1/s3/"
        "aws4_request,SignedHeaders=host;x-amz-content-sha256;x-amz-date,Signature=";
    ASSERT_EQ(authorization.substr(0, prefix.size()), prefix);
    std::string signature = authorization.substr(prefix.size());
    EXPECT_EQ(signature.size(), 64u);
    EXPECT_EQ(signature.find_first_not_of("0123456789abcdef"), std::string::npos);

    TBString canonical;
    TBS3::_CanonicalRequest(S("examplebucket"), S(".s3.eu-west-1.amazonaws.com/"), S("dir/my%20file.txt"),
                            S("20240105T093007Z"), canonical);
    EXPECT_EQ(TBTestUTF8(canonical),
              "GET\n"
              "/dir/my%20file.txt\n"
              "\n"
              "host:examplebucket.s3.eu-west-1.amazonaws.com\n"
              "x-amz-content-sha256:e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855\n"
              "x-amz-date:20240105T093007Z\n"
              "\n"
              "host;x-amz-content-sha256;x-amz-date\n"
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    // No region: nothing is signed.
    TBError::GetCurrent().GetErrors().RemoveAll();
    EXPECT_EQ(TBS3::_Prepare(S("b"), S("id"), S("secret"), S(".s3.amazonaws.com/"), S("k"),
                             S("20240105T093007Z"), S("20240105"), url, headers),
              1u);
    EXPECT_EQ(TBTestErrorId(), "SignedGet.Region");
}

// The HTTP layer leaves https's default port out of the Host header however the URL writes it, and
// writes any other as its number: the signed host is that header.
TEST(TBS3Tests, TheSignedHostIsTheHostHeaderSent)
{
    struct Case
    {
        char const* hostPart;
        char const* host;
    } const cases[] = {
        {".s3.eu-west-1.amazonaws.com/", "b.s3.eu-west-1.amazonaws.com"},
        {".s3.eu-west-1.amazonaws.com:443/", "b.s3.eu-west-1.amazonaws.com"},
        {".s3.eu-west-1.amazonaws.com:0443/", "b.s3.eu-west-1.amazonaws.com"},
        {".s3.eu-west-1.amazonaws.com:/", "b.s3.eu-west-1.amazonaws.com"},
        {".s3.eu-west-1.amazonaws.com:8443/", "b.s3.eu-west-1.amazonaws.com:8443"},
        {".s3.eu-west-1.amazonaws.com:08443/", "b.s3.eu-west-1.amazonaws.com:8443"},
        {".s3.eu-west-1.amazonaws.com:80/", "b.s3.eu-west-1.amazonaws.com:80"},
        {".s3.eu-west-1.amazonaws.com:65535/", "b.s3.eu-west-1.amazonaws.com:65535"},
        // No port: signed as written.
        {".s3.eu-west-1.amazonaws.com:65536/", "b.s3.eu-west-1.amazonaws.com:65536"},
        {".s3.eu-west-1.amazonaws.com:4x3/", "b.s3.eu-west-1.amazonaws.com:4x3"},
    };
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.hostPart);
        EXPECT_EQ(TBTestUTF8(TBS3::_SentHost(S("b"), S(c.hostPart))), c.host);
        TBString canonical;
        TBS3::_CanonicalRequest(S("b"), S(c.hostPart), S("k"), S("20240105T093007Z"), canonical);
        std::string const text = TBTestUTF8(canonical);
        EXPECT_NE(text.find(std::string("\nhost:") + c.host + "\n"), std::string::npos) << text;
    }
}

TEST(TBS3Tests, SecretsLongerThanTheSigningBufferAreRefused)
{
    TBString signature = u"unchanged";
    TBTestClearErrors();
    EXPECT_EQ(TBS3::Sign(S(std::string(TBS3::kMaxSecretUnits + 1, 'K')), S("GET\n/"), S("eu-west-1"),
                         S("20240105"), S("20240105T093007Z"), signature),
              1u);
    EXPECT_EQ(TBTestErrorId(), "Sign.SecretTooLong");
    EXPECT_EQ(signature, u"unchanged");
}

TEST(TBS3Tests, SignaturesAgreeWithBotocore)
{
    std::string const secret = "wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY";
    std::vector<Request> const requests = {
        {"examplebucket", ".s3.us-east-1.amazonaws.com/", "test.txt", "AKIAIOSFODNN7EXAMPLE", secret,
         "20130524T000000Z", "us-east-1"},
        {"my-bucket", ".s3.eu-west-1.amazonaws.com/", "folder/sub folder/file name.txt", "AKIDEXAMPLE",
         secret, "20240105T093007Z", "eu-west-1"},
        {"photos", ".s3-ap-southeast-2.amazonaws.com/",
         "\xc3\xa9t\xc3\xa9/Stra\xc3\x9f"
         "e \xf0\x9f\x98\x80.jpg",
         "AKIDEXAMPLE", secret, "20231231T235959Z", "ap-southeast-2"},
        {"tilde.bucket", ".s3.us-west-2.amazonaws.com/", "~user/a~b/c.tar.gz", "AKIDEXAMPLE", secret,
         "20240229T120000Z", "us-west-2"},
        {"deep", ".s3.cn-north-1.amazonaws.com.cn/", "a/b/c/d/e/f/g/h/i/j/k.bin", "AKIDEXAMPLE", secret,
         "20240105T093007Z", "cn-north-1"},
        {"signs", ".s3.sa-east-1.amazonaws.com/", "a+b=c&d?e#f;g,h@i:j!k'l(m)n*o$p[q]r.txt", "AKIDEXAMPLE",
         secret, "20240105T093007Z", "sa-east-1"},
        {"root", ".s3.us-east-2.amazonaws.com/", "", "AKIDEXAMPLE", secret, "20240105T093007Z", "us-east-2"},
        // Dot segments are part of the key, signed as written.
        {"dots", ".s3.us-east-2.amazonaws.com/", "a/./b/../c.txt", "AKIDEXAMPLE", secret, "20240105T093007Z",
         "us-east-2"},
        // The longest secret the signing buffer takes.
        {"keys", ".s3.eu-central-1.amazonaws.com/", "x", "AKIDEXAMPLE",
         std::string(TBS3::kMaxSecretUnits - 1, 'Q') + "\xe2\x82\xac", "20240105T093007Z", "eu-central-1"},
        // A secret long enough that "AWS4" + secret exceeds a block, and one that is not ASCII.
        {"keys", ".s3.eu-central-1.amazonaws.com/", "x", "AKIDEXAMPLE", std::string(70, 'K'),
         "20240105T093007Z", "eu-central-1"},
        {"keys", ".s3.eu-central-1.amazonaws.com/", "x", "AKIDEXAMPLE",
         "s\xc3\xa9"
         "cret",
         "20240105T093007Z", "eu-central-1"},
    };
    std::vector<Signed> reference = SignWithBotocore(requests);
    ASSERT_EQ(reference.size(), requests.size());

    for (size_t i = 0; i < requests.size(); i++)
    {
        Request const& r = requests[i];
        Signed const& expected = reference[i];
        SCOPED_TRACE(r.key);
        std::string dateStamp = r.amzDate.substr(0, 8);

        TBString region;
        ASSERT_EQ(TBS3::_GetRegion(S(r.hostPart), region), 0u);
        EXPECT_EQ(TBTestUTF8(region), r.region);

        TBString url;
        TBTList<TBString> headers;
        ASSERT_EQ(TBS3::_Prepare(S(r.bucket), S(r.accessKeyId), S(r.secretKey), S(r.hostPart), S(r.key),
                                 S(r.amzDate), S(dateStamp), url, headers),
                  0u);
        EXPECT_EQ(TBTestUTF8(url), expected.url);

        TBString key, canonical, stringToSign, signature;
        TBS3::_EncodeKey(S(r.key), key);
        TBS3::_CanonicalRequest(S(r.bucket), S(r.hostPart), key, S(r.amzDate), canonical);
        EXPECT_EQ(TBTestUTF8(canonical), expected.canonical);
        TBS3::_StringToSign(canonical, region, S(dateStamp), S(r.amzDate), stringToSign);
        EXPECT_EQ(TBTestUTF8(stringToSign), expected.stringToSign);
        EXPECT_EQ(TBS3::Sign(S(r.secretKey), canonical, region, S(dateStamp), S(r.amzDate), signature), 0u);
        EXPECT_EQ(TBTestUTF8(signature), expected.signature);

        // botocore puts a blank after each comma; the header sent here has none.
        std::string authorization = expected.authorization;
        for (size_t at; (at = authorization.find(", ")) != std::string::npos;)
            authorization.erase(at + 1, 1);
        ASSERT_EQ(headers.GetCount(), 3);
        EXPECT_EQ(TBTestUTF8(headers[2]), "Authorization: " + authorization);
    }
}

namespace
{

// Records the progress a download reports and may cancel after a number of blocks.
class DownloadProgress : public TBStreamCallback
{
public:
    void OnProgress(u32 done, u32 total) override { calls.emplace_back(done, total); }
    u32 IsCanceled() override { return cancelAfter >= 0 && int(calls.size()) > cancelAfter ? 1 : 0; }

    std::vector<std::pair<u32, u32>> calls;
    int cancelAfter = -1;
};

// A bucket served over HTTPS on the loopback under its real host name: the test CA signs the
// name, the driver's connect-to seam takes connections for it to 127.0.0.1, and the server
// checks every signature with botocore.
class TBS3Download : public ::testing::Test
{
protected:
    static constexpr char const* Bucket = "tb-test";
    static constexpr char const* HostPart = ".s3.eu-west-1.amazonaws.com/";
    static constexpr char const* Host = "tb-test.s3.eu-west-1.amazonaws.com";
    static constexpr char const* AccessKeyId = "AKIDTBTEST";
    static constexpr char const* SecretKey = "tb/Secret+Key/0123456789abcdefghijklmnop";

    void SetUp() override
    {
        TBSettings::Get(u"Network", u"HTTP")->integers.Set(u"retries", 0);
        TBStreamHttp::SetOnline(true);
        ASSERT_TRUE(m_ca.Make(Host));
        AddObject("hello.txt", "hello, bucket\n");
        AddObject("empty", "");
        // "ünïcödé": a key that is not ASCII, with a blank, a "~" and a "+", two folders deep.
        AddObject("dir/sub dir/\xc3\xbcn\xc3\xaf"
                  "c\xc3\xb6"
                  "d\xc3\xa9 ~x+y.bin",
                  RandomData(200000, 1));
        AddObject("big.bin", RandomData((1 << 20) + 3, 2));
        ASSERT_TRUE(m_server.StartScript("TB.System.IO/Tests/Python/TBS3TestServer.py",
                                         {"--cert", m_ca.GetCertFile(), "--key", m_ca.GetKeyFile(), "--root",
                                          m_root.File("objects"), "--host", Host, "--region", "eu-west-1",
                                          "--access", AccessKeyId, "--secret", SecretKey}));
        m_caBundle.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CA_BUNDLE", m_ca.GetCaFile()));
        m_connectTo.reset(new TBHttpTest::ScopedEnv(
            "TB_HTTP_CONNECT_TO", std::string(Host) + ":443:" + std::to_string(m_server.GetPort())));
        TBTestClearErrors();
    }

    static std::string RandomData(size_t n, u32 seed)
    {
        std::string data(n, '\0');
        u32 x = seed * 2654435761u + 1;
        for (char& c : data)
        {
            x = x * 1103515245u + 12345u;
            c = char(x >> 16);
        }
        return data;
    }

    void AddObject(std::string const& key, std::string const& data)
    {
        std::string path = m_root.File("objects/" + key);
        std::string out;
        ASSERT_EQ(TBTestRun({"mkdir", "-p", path.substr(0, path.rfind('/'))}, out), 0);
        TBTestWriteFile(path, data);
        m_objects.emplace_back(key, data);
    }

    u32 Get(std::string const& key, TBStream& target, char const* secret = SecretKey,
            R<TBStreamCallback> const& callback = R<TBStreamCallback>(), char const* hostPart = HostPart)
    {
        return TBS3::SignedGet(S(Bucket), S(AccessKeyId), S(secret), S(hostPart), S(key), target, callback);
    }

    TBTestTempDir m_root;
    TBHttpTest::TBHttpTestCA m_ca;
    TBHttpTest::TBHttpTestServer m_server;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_caBundle;
    std::unique_ptr<TBHttpTest::ScopedEnv> m_connectTo;
    std::vector<std::pair<std::string, std::string>> m_objects;
};

} // namespace

TEST_F(TBS3Download, ObjectsArriveWhole)
{
    for (auto const& object : m_objects)
    {
        SCOPED_TRACE(object.first);
        TBStreamBufferMemory target;
        ASSERT_EQ(Get(object.first, target), 0u) << TBTestErrorId() << " " << TBTestErrorArg(0);
        EXPECT_EQ(TBTestBytes(target), object.second);
    }
}

TEST_F(TBS3Download, ProgressAndCancel)
{
    std::string const& big = m_objects.back().second;
    DownloadProgress progress;
    TBStreamBufferMemory target;
    ASSERT_EQ(Get("big.bin", target, SecretKey, &progress), 0u) << TBTestErrorId();
    EXPECT_EQ(TBTestBytes(target), big);
    ASSERT_GT(progress.calls.size(), 2u);
    EXPECT_EQ(progress.calls.front(), std::make_pair(0u, u32(big.size())));
    EXPECT_EQ(progress.calls.back(), std::make_pair(u32(big.size()), u32(big.size())));

    // A cancel from the callback stops the copy and fails the download.
    DownloadProgress cancel;
    cancel.cancelAfter = 3;
    TBStreamBufferMemory partial;
    EXPECT_EQ(Get("big.bin", partial, SecretKey, &cancel), 1u);
    EXPECT_LT(partial.GetSize64(), u64(big.size()));
}

// The server checks the signature over the Host header as it arrived: the default port, written
// or not, and another port each sign what goes out.
TEST_F(TBS3Download, ObjectURLsWithAPortSignTheHostHeaderSent)
{
    std::string const port = std::to_string(m_server.GetPort());
    // The fixture's entry goes first: it would put back what it found when it goes.
    m_connectTo.reset();
    m_connectTo.reset(new TBHttpTest::ScopedEnv("TB_HTTP_CONNECT_TO", std::string(Host) + ":443:" + port +
                                                                          "," + Host + ":8443:" + port));
    std::string const hello = m_objects.front().second;
    for (char const* url : {"https://tb-test.s3.eu-west-1.amazonaws.com/hello.txt",
                            "https://tb-test.s3.eu-west-1.amazonaws.com:443/hello.txt",
                            "https://tb-test.s3.eu-west-1.amazonaws.com:0443/hello.txt",
                            "https://tb-test.s3.eu-west-1.amazonaws.com:/hello.txt",
                            "https://tb-test.s3.eu-west-1.amazonaws.com:8443/hello.txt"})
    {
        SCOPED_TRACE(url);
        TBString bucket, hostPart, key;
        ASSERT_TRUE(TBS3::SplitObjectURL(S(url), bucket, hostPart, key));
        TBTestClearErrors();
        TBStreamBufferMemory target;
        EXPECT_EQ(TBS3::SignedGet(bucket, S(AccessKeyId), S(SecretKey), hostPart, key, target,
                                  R<TBStreamCallback>()),
                  0u)
            << TBTestErrorId() << " " << TBTestErrorArg(0);
        EXPECT_EQ(TBTestBytes(target), hello);
    }
}

TEST_F(TBS3Download, KeysWithDotSegmentsKeepTheirSignature)
{
    // The server checks the signature over the path as it arrives: a client that removed the
    // dot segments after signing would be refused with SignatureDoesNotMatch.
    AddObject("dir/plain.txt", "plain");
    TBStreamBufferMemory target;
    ASSERT_EQ(Get("dir/./plain.txt", target), 0u) << TBTestErrorId() << " " << TBTestErrorArg(0);
    EXPECT_EQ(TBTestBytes(target), "plain");
    // The stand-in has no object under a ".." key: a 404, after the signature was accepted.
    TBStreamBufferMemory none;
    EXPECT_EQ(Get("dir/../hello.txt", none), 1u);
    EXPECT_EQ(TBTestErrorId(), "SignedGet.Refused");
    EXPECT_EQ(TBTestErrorArg(0), "NoSuchKey");
}

TEST_F(TBS3Download, RefusalsFailTheDownload)
{
    // A wrong secret gives a signature the server does not accept: the service's own code
    // comes first, then the HTTP status.
    struct Case
    {
        char const* key;
        char const* secret;
        char const* code;
        char const* status;
        char const* url;
    };
    Case const cases[] = {
        {"hello.txt", "wrong/secret", "SignatureDoesNotMatch", "403",
         "https://tb-test.s3.eu-west-1.amazonaws.com/hello.txt"},
        {"no such key", SecretKey, "NoSuchKey", "404",
         "https://tb-test.s3.eu-west-1.amazonaws.com/no%20such%20key"},
    };
    TBStreamBufferMemory target;
    for (Case const& c : cases)
    {
        SCOPED_TRACE(c.code);
        TBTestClearErrors();
        EXPECT_EQ(Get(c.key, target, c.secret), 1u);
        TBError const& errors = TBError::GetCurrent();
        ASSERT_EQ(errors.GetErrors().GetCount(), 2);
        EXPECT_STREQ(errors.GetErrors()[0].id, "SignedGet.Refused");
        EXPECT_EQ(TBTestErrorArg(0), c.code);
        EXPECT_EQ(TBTestErrorArg(2), c.url);
        EXPECT_STREQ(errors.GetErrors()[1].id, "OpenURL.HttpStatus");
        EXPECT_EQ(TBTestUTF8(errors.GetErrors()[1].args[0]), c.status);
        // What the user reads names the service's code.
        std::string const message = TBTestUTF8(errors.GetMessage());
        EXPECT_NE(message.find(std::string("[") + c.code + "]"), std::string::npos) << message;
        EXPECT_EQ(target.GetSize64(), 0u);
    }

    // No region in the host part: nothing is sent.
    TBTestClearErrors();
    EXPECT_EQ(Get("hello.txt", target, SecretKey, R<TBStreamCallback>(), ".s3.amazonaws.com/"), 1u);
    EXPECT_EQ(TBTestErrorId(), "SignedGet.Region");

    // A target that cannot take the bytes fails the download with its own error.
    TBTestClearErrors();
    TBTestFailingWriter failing(1);
    EXPECT_EQ(Get("hello.txt", failing), 1u);
    EXPECT_EQ(TBTestErrorId(), "Test.WriteFailed");
}
