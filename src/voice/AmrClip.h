// AmrClip: voice clip files and their conversions.
//
// Use:
//   int rc = platform_changePcmDataToEncAmrAndSave(pcm, bytes, "/w/voice/1.clip");  // 0 = saved
//   rc = platform_changeEncAmrToPcmAndSave("/w/voice/1.clip", "/w/voice/1.clip.wav"); // 0 = playable
//
// A clip is AMR-NB speech (12.2 kbit/s, the single-channel storage format "#!AMR\n" + frames)
// inside our scrambled container:
//   "QKA000" | n (4..32, a multiple of 4) | n non-zero mask bytes | scrambled stream
// where stream byte j (counted over the whole stream, across appended chunks) is the plain byte
// XOR mask[(j*(j-1)+1) mod n]. Saving to a clip that already holds data appends one more AMR
// file to its stream with the clip's own masks; the decoder skips the inner "#!AMR\n" while it
// looks for frame header bytes, so the result plays as one clip.
//
// Playable files are 16-bit, 8 kHz mono WAV files with a 48-byte header (a 20-byte format block).
// ReadWAVEFile reads any PCM WAV file (8 or 16 bits, any rate and channel count) for the tools.
//
// [SECTION] codes
// [SECTION] the clip conversions
// [SECTION] building blocks
// [SECTION] WAV reading
//
// Limits: files are read whole; any thread (the encoder and decoder states are per call).
// Dependencies: opencore-amrnb, the C library's stdio.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

// ---------------------------------------------------------------------------------------------
// [SECTION] codes
//  0 success
// -1 unscrambled temporary file not writable      -5 container too short, bad mask count, no output
// -11 too little PCM (saving) / AMR not readable   -12 temporary AMR not writable / no "#!AMR\n"
// -13 WAV header write failed                      -14 no complete first frame
// -15 WAV file not writable                        -21 input missing, empty or of unknown kind
// -22 clip file not writable (or not a clip)

constexpr const char kClipMagic[] = "QKA000";  // 6 bytes
constexpr const char kAmrMagic[] = "#!AMR\n";  // 6 bytes
constexpr int kAmrPcmBlockBytes = 320;         // 160 samples of 16-bit PCM per frame
constexpr int kWaveHeaderBytes = 48;
constexpr int kMinSavePcmBytes = 4000;  // a quarter second: anything up to this is refused

// ---------------------------------------------------------------------------------------------
// [SECTION] the clip conversions

// Encodes 16-bit little-endian 8 kHz mono PCM and saves (or appends) it as a clip at clipPath.
int platform_changePcmDataToEncAmrAndSave(const void* pcm, int byteCount, const char* clipPath);

// Converts a clip (or a plain AMR storage file) into a playable WAV file.
int platform_changeEncAmrToPcmAndSave(const char* clipPath, const char* wavPath);

// ---------------------------------------------------------------------------------------------
// [SECTION] building blocks

// Writes "#!AMR\n" and one 12.2 kbit/s frame per 320 bytes of PCM (the last block zero-filled).
// 0, or -12 when the file cannot be written.
int EncodeWAVEDataToAMRFile(const unsigned char* pcm, int byteCount, const char* amrPath);

// An AMR storage file to a WAV file (codes above).
int DecodeAMRFileToWAVEFile(const char* amrPath, const char* wavPath);

// The bytes after "QKA000" (mask count, masks, stream) to a WAV file, through wavPath + ".dec".
int DecodeAMRDataToWAVEFile(const unsigned char* data, size_t length, const char* wavPath);

// Unscrambles the container bytes after "QKA000" into the plain stream. False when the mask
// count is not 4..32 in steps of 4 or the data is shorter than the masks.
bool UnscrambleClipData(const unsigned char* data, size_t length, std::vector<unsigned char>& plain);

// The 48-byte header for `frames` decoded frames of 160 samples. Prints the failing part.
bool WriteWAVEFileHeader(FILE* f, int frames);

// The first frame: header byte, then the rest of its size. False at a premature end or for a
// mode without a size (8-15).
bool ReadAMRFrameFirst(FILE* f, unsigned char* frame, int& frameSize, unsigned char& frameHeader);
// A following frame: skips to the next byte equal to frameHeader, then reads frameSize - 1 bytes.
bool ReadAMRFrame(FILE* f, unsigned char* frame, int frameSize, unsigned char frameHeader);

// Storage size (header byte included) of the frame whose header byte is given; -1 for modes 8-15.
int calcAMRFrameSize(unsigned char frameHeader);

// n fresh mask bytes from the process's lrand48 (a zero byte becomes a fixed non-zero one).
void createMasks(unsigned char* masks, int n);
// The mask index for stream byte j: (j*(j-1)+1) mod n, without overflow.
int getAudioHashValue(uint64_t j, int n);

// Whole-file readers: a malloc'd buffer the caller frees, and its length; null and 0 for a
// missing or empty file.
unsigned char* readFromFile(const char* path, size_t& length);
unsigned char* readFromFILE(FILE* f, size_t& length);

// ---------------------------------------------------------------------------------------------
// [SECTION] WAV reading

struct WaveInfo {
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    size_t dataOffset = 0;  // of the first sample in the file's bytes
    size_t dataBytes = 0;   // whole sample frames only
};

// Parses a RIFF/WAVE file in memory: the "fmt " chunk (PCM, 8 or 16 bits, 1..8 channels, a rate
// of 1..384000) and the "data" chunk (clipped to the bytes present). False for anything else.
bool ReadWAVEFile(const unsigned char* data, size_t length, WaveInfo& info);

// The samples of a parsed WAV file as 16-bit 8 kHz mono: channels mixed, a higher rate averaged
// over each output sample's span, a lower one interpolated linearly.
std::vector<int16_t> WaveTo8kMono(const unsigned char* data, const WaveInfo& info);
