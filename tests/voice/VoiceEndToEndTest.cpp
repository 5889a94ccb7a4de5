// A voice message from end to end through the desktop Java host: espeak-ng speaks a sentence
// into a WAV file that the host uses as its microphone; the scripts (tests/voice/e2e) record it
// into a clip, upload it to the stand-in service, have it recognised, download it under another
// name, play it (the host writes playback to a file) and try a download that is not a clip, an
// upload the server refuses and a download that is cut off.
// Checked: the host's exit status, the scripts' report in the program log, the files.
#include <gtest/gtest.h>

#include <filesystem>

#include "RunProcess.h"
#include "TestFiles.h"
#include "VoiceServer.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::writeFile;

#define EXPECT_HAS(text, what) EXPECT_NE((text).find(what), std::string::npos) << "missing: " << (what)

namespace {

constexpr const char* kClientId = "E2eClientId0123456789abc";
constexpr const char* kSecret = "E2eSecret0123456789abcdefghijklm";

int run(std::vector<std::string> args, const std::vector<std::string>& extraEnv, const fs::path& out, int seconds) {
    return testsupport::runToFile(args, testsupport::javaEnvironment(extraEnv), out.string(), seconds).status;
}

}  // namespace

TEST(VoiceEndToEnd, RecordUploadRecogniseDownloadAndPlayThroughTheHost) {
    fs::path root = fs::temp_directory_path() / ("voice_e2e_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::path package = root / "package", work = root / "work", service = root / "service";
    fs::create_directories(service);
    writeFile(package / "project.properties", "app_name=Voice\ninstall_title=Voice\nversion=1\n");
    writeFile(package / "assets/Config/update.ini", "Version=1.0.0\r\n");
    writeFile(package / "assets/Config/id.ad", "voice-e2e");
    for (const char* image : {"Default.png", "NoticeBG.png", "ProgressBar_bg.png", "ProgressBar.png"})
        fs::copy_file(fs::path(LIBGAME_HOST_SAMPLE_PACKAGE) / "assets" / image, package / "assets" / image);
    fs::create_directories(package / "assets/Script");
    fs::copy_file(LIBGAME_VOICE_E2E_SCRIPTPKG, package / "assets/Script/Script.pkg");

    // The microphone: a sentence by espeak-ng, as 8 kHz mono.
    fs::path spoken = root / "spoken.wav", mic = root / "mic.wav", playback = root / "played.wav";
    std::string say = "espeak-ng -v en-us -s 150 -w " + spoken.string() + " 'hello world meet me at the castle'";
    ASSERT_EQ(0, std::system(say.c_str()));
    ASSERT_EQ(
        0,
        std::system(
            (std::string(LIBGAME_BINARY_DIR "/bin/voicetool pcm8k ") + spoken.string() + " " + mic.string()).c_str()));
    long micMs = static_cast<long>((fs::file_size(mic) - 44) / 16);

    voicetest::VoiceServer server(
        service.string(), {"--amr-decoder", LIBGAME_BINARY_DIR "/bin/voicetool"},
        {std::string("VOICE_CLIENT_ID=") + kClientId, std::string("VOICE_CLIENT_SECRET=") + kSecret});
    ASSERT_TRUE(server.ok());
    fs::path out = root / "host-output.txt";
    int status =
        run({LIBGAME_JAVA, "-Xcheck:jni", "-cp", LIBGAME_HOST_JAR, "com.game.Launcher", "--lib", LIBGAME_LIBRARY,
             "--package", package.string(), "--work", work.string(), "--max-frames", "20000"},
            {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "LIBGAME_MIC_WAV=" + mic.string(),
             "LIBGAME_PLAYBACK_OUT=" + playback.string(), "VOICE_E2E_SERVER=" + server.url(""),
             "VOICE_E2E_MS=" + std::to_string(micMs), "LIBGAME_VR_URL=" + server.url("/server_api"),
             "LIBGAME_VR_TOKEN_URL=" + server.url("/oauth/2.0/token?grant_type=client_credentials"),
             std::string("LIBGAME_VR_CLIENT_ID=") + kClientId, std::string("LIBGAME_VR_CLIENT_SECRET=") + kSecret},
            out, 120);
    std::string host = readFile(out), log = readFile(work / "Engine.log"), all = host + log;
    ASSERT_EQ(0, status) << all;
    EXPECT_HAS(log, "voice-e2e: host volume 10.0 limit 90000");  // clamped before it reached the host
    EXPECT_HAS(log, "voice-e2e: StartRecordEx 0");
    EXPECT_HAS(log, "voice-e2e: status 1 file sent.clip");
    EXPECT_HAS(log, "voice-e2e: EndRecordEx 0");
    EXPECT_HAS(log, "voice-e2e: status 3 save 0");  // the host saves on its own thread
    EXPECT_HAS(log, "voice-e2e: saved 1");
    EXPECT_HAS(log, "voice-e2e: upload status 2 url " + server.url("/files/"));
    EXPECT_HAS(log, "voice-e2e: recognition status 12 text \"");
    size_t at = log.find("recognition status 12 text");
    std::string text = at == std::string::npos ? "" : log.substr(at, log.find('\n', at) - at);
    EXPECT_HAS(text, "hello");
    EXPECT_HAS(text, "castle");
    EXPECT_HAS(log, "voice-e2e: DownloadEx 0");
    EXPECT_HAS(log, "voice-e2e: download status 2 bad -4 bad exists False");
    EXPECT_HAS(log, "voice-e2e: failing upload -3 text HTTP 500 cut download -2 cut exists False");
    EXPECT_HAS(log, "voice-e2e: StartPlayEx 0");
    EXPECT_HAS(log, "voice-e2e: status 4 playing got.clip");
    EXPECT_HAS(log, "voice-e2e: played status 6 wav left False");
    EXPECT_HAS(log, "voice-e2e: done 1");
    EXPECT_EQ(std::string::npos, all.find("cannot register native")) << all;
    EXPECT_EQ(std::string::npos, all.find("WARNING in native method")) << all;  // -Xcheck:jni
    EXPECT_EQ(std::string::npos, all.find("SpeechEngineJava: ")) << all;        // a recording or playback failed
    EXPECT_EQ(std::string::npos, all.find(kSecret));
    EXPECT_EQ(std::string::npos, all.find(kClientId));
    // the recording's level was seen; the received clip is the sent one; playback is its audio
    EXPECT_EQ(readFile(work / "voice/sent.clip"), readFile(work / "voice/inbox/got.clip"));
    EXPECT_EQ("QKA000", readFile(work / "voice/sent.clip").substr(0, 6));
    std::string played = readFile(playback);
    ASSERT_GT(played.size(), 48u);
    EXPECT_EQ("RIFF", played.substr(0, 4));
    EXPECT_NEAR(static_cast<double>(micMs), (played.size() - 48) / 16.0, 400);
    EXPECT_FALSE(fs::exists(work / "voice/inbox/bad.clip"));
    EXPECT_FALSE(fs::exists(work / "voice/inbox/bad.clip.part"));
    EXPECT_FALSE(fs::exists(work / "voice/inbox/cut.clip.part"));
    if (!HasFailure()) fs::remove_all(root);
}
