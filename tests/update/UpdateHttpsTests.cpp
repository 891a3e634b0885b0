// The feed is fetched over HTTPS in the field, so the checker is also tried
// against a local TLS server whose certificate is made when the test runs.
//
// An untrusted certificate must make the check fail. For the trusted case the
// certificate has to be in the trust store that libcurl reads, and libcurl
// (unlike the curl command) honours no environment variable for that. So the
// trusted case re-runs this program in a private mount namespace where the
// certificate alone is bind-mounted over the CA bundle; the machine's own
// files are never touched. Where that is not permitted the case is skipped.

#include "support/ScratchFolder.h"
#include "update/UpdateTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

using updatetest::defaultDownload;
using updatetest::FeedServer;
using updatetest::runCheck;

namespace
{
    constexpr const char* innerFeedVariable = "ZEVO_TEST_TRUSTED_FEED_URL";

    // A self-signed certificate for 127.0.0.1, made with the openssl command.
    struct TestCertificate
    {
        TestCertificate()
        {
            juce::ChildProcess openssl;
            const juce::StringArray command { "openssl", "req", "-x509", "-newkey", "ec",
                                              "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                                              "-days", "1", "-subj", "/CN=127.0.0.1",
                                              "-addext", "subjectAltName=IP:127.0.0.1",
                                              "-keyout", key.getFullPathName(),
                                              "-out", cert.getFullPathName() };

            if (openssl.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            {
                output = openssl.readAllProcessOutput();
                openssl.waitForProcessToFinish (10000);
            }
        }

        bool exists() const { return cert.getSize() > 0 && key.getSize() > 0; }

        testsupport::ScratchFolder folder { "zevo-https-test-" };
        juce::File cert { folder.file ("cert.pem").string() }, key { folder.file ("key.pem").string() };
        juce::String output;
    };

    TEST (UpdateCheckerHttps, UntrustedCertificateFails)
    {
        TestCertificate certificate;

        if (! certificate.exists())
            GTEST_SKIP() << "openssl could not make a certificate: " << certificate.output;

        FeedServer server ({ "--cert", certificate.cert.getFullPathName(), "--key", certificate.key.getFullPathName() });
        ASSERT_TRUE (server.isRunning());

        UpdateChecker checker (server.url ("/newer"), defaultDownload);
        const auto deliveries = runCheck (checker);

        updatetest::expectOneBareFailure (*deliveries, defaultDownload);
    }

    TEST (UpdateCheckerHttps, TrustedCertificateIsAccepted)
    {
#if ! JUCE_LINUX
        GTEST_SKIP() << "needs a Linux mount namespace";
#else
        TestCertificate certificate;

        if (! certificate.exists())
            GTEST_SKIP() << "openssl could not make a certificate: " << certificate.output;

        // Where libcurl looks for its CA bundle on the common distributions.
        juce::StringArray bundles;

        for (auto path : { "/etc/ssl/certs/ca-certificates.crt", "/etc/pki/tls/certs/ca-bundle.crt",
                           "/etc/ssl/ca-bundle.pem", "/etc/ssl/cert.pem" })
            if (juce::File (path).existsAsFile())
                bundles.add (path);

        if (bundles.isEmpty())
            GTEST_SKIP() << "no CA bundle found";

        FeedServer server ({ "--cert", certificate.cert.getFullPathName(), "--key", certificate.key.getFullPathName() });
        ASSERT_TRUE (server.isRunning());

        // sh -c script "$0"=certificate "$1"=feed url "$2"=this program, then the bundles.
        const juce::String script =
            "cert=$0; url=$1; self=$2; shift 2; "
            "for bundle in \"$@\"; do mount --bind \"$cert\" \"$bundle\" || exit 97; done; "
            + juce::String (innerFeedVariable) + "=\"$url\" exec \"$self\" --gtest_filter=UpdateCheckerHttpsInner.*";

        // Where the root is a mount, the new namespace makes every mount
        // private. In a chroot (the test command on a clean root runs in one)
        // the root is a folder whose mount cannot be changed from inside:
        // there the mounts must be private already, or the certificate would
        // be mounted over the machine's own bundle, so the case is skipped.
        const juce::String enter =
            "inner=$1; shift; "
            "if mountpoint -q /; then p=private; "
            "elif grep -q ' shared:' /proc/self/mountinfo; then echo 'mounts shared with the machine'; exit 98; "
            "else p=unchanged; fi; "
            "exec unshare --mount --propagation \"$p\" sh -c \"$inner\" \"$@\"";

        juce::StringArray command { "sh", "-c", enter, "sh", script,
                                    certificate.cert.getFullPathName(), server.url (""),
                                    juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName() };
        command.addArray (bundles);

        juce::ChildProcess inner;

        if (! inner.start (command, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            GTEST_SKIP() << "could not run unshare";

        const auto output = inner.readAllProcessOutput();
        inner.waitForProcessToFinish (30000);
        const auto exitCode = inner.getExitCode();

        if (! output.contains ("[ RUN      ] UpdateCheckerHttpsInner."))
            GTEST_SKIP() << "no private mount namespace here (exit " << (int) exitCode << "): " << output.trim();

        EXPECT_EQ (exitCode, 0u) << output;
        EXPECT_TRUE (output.contains ("[  PASSED  ] 2 tests")) << output;
#endif
    }

    // Runs only inside TrustedCertificateIsAccepted, where the test certificate
    // is the trusted one.
    TEST (UpdateCheckerHttpsInner, FetchesTheFeed)
    {
        const auto* feedUrl = std::getenv (innerFeedVariable);

        if (feedUrl == nullptr)
            GTEST_SKIP() << "run by UpdateCheckerHttps.TrustedCertificateIsAccepted";

        // Directly, and through a redirect that stays on https.
        for (const auto* path : { "/newer", "/moved-absolute" })
        {
            UpdateChecker checker (juce::String (feedUrl) + path, defaultDownload);
            const auto deliveries = runCheck (checker);

            ASSERT_EQ (deliveries->count, 1) << path;
            EXPECT_FALSE (deliveries->last.failed) << path;
            EXPECT_TRUE (deliveries->last.updateAvailable);
            EXPECT_EQ (deliveries->last.latestVersion, "1.2.0");
            EXPECT_EQ (deliveries->last.notes, "Nuovo rilevatore.");
            EXPECT_EQ (deliveries->last.downloadUrl, "https://downloads.example.com/zevo/1.2.0");
        }
    }

    // A feed asked for over https never continues over plain http, where anyone
    // on the way could answer in the site's name.
    TEST (UpdateCheckerHttpsInner, RedirectToPlainHttpFails)
    {
        const auto* feedUrl = std::getenv (innerFeedVariable);

        if (feedUrl == nullptr)
            GTEST_SKIP() << "run by UpdateCheckerHttps.TrustedCertificateIsAccepted";

        UpdateChecker checker (juce::String (feedUrl) + "/to-http", defaultDownload);
        const auto deliveries = runCheck (checker);

        updatetest::expectOneBareFailure (*deliveries, defaultDownload);
    }
}  // namespace
