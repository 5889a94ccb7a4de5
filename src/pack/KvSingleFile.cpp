// KvSingleFile: the IFile of one plain file on disk (stdio), with the folders a new file needs.
#include "pack/IFile.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/FileUtils.h"

// Holds one stdio stream plus an optional in-memory copy of the whole file, which GetBuffer fills
// on demand and GetSize then answers from. Open starts with Close, so the previous stream and any
// pointer handed out by GetBuffer are gone even when the new open fails.
bool KvSingleFile::Open(const char* path, const char* mode) {
    Close();
    if (!path || !*path || !mode) return false;
    m_pFile = std::fopen(path, mode);
    return m_pFile != nullptr;
}

bool KvSingleFile::Create(const char* path) {
    if (Open(path, "wb+")) return true;
    if (!path) return false;
    std::string p(path);
    size_t cut = p.find_last_of("/\\");
    if (cut == std::string::npos) return false;
    // The first attempt may have failed for lack of a folder, so the parent is created and the
    // open retried once; "a/b/c.pak" yields "a/b/", separator included.
    engine::FileUtils::getInstance()->createDirectory(p.substr(0, cut + 1));
    return Open(path, "wb+");
}

unsigned KvSingleFile::Read(void* buffer, unsigned length) {
    if (!m_pFile || !buffer) return 0;
    return static_cast<unsigned>(std::fread(buffer, 1, length, m_pFile));
}

unsigned KvSingleFile::Write(const void* buffer, unsigned length) {
    if (!m_pFile || !buffer) return 0;
    return static_cast<unsigned>(std::fwrite(buffer, 1, length, m_pFile));
}

long KvSingleFile::Seek(long offset, int whence) {
    if (!m_pFile) return -1;
    if (std::fseek(m_pFile, offset, whence) != 0) return -1;
    return std::ftell(m_pFile);
}

long KvSingleFile::Tell() {
    if (!m_pFile) return -1;
    return std::ftell(m_pFile);
}

unsigned KvSingleFile::GetSize() {
    if (m_pBuffer) return static_cast<unsigned>(m_nBufferSize);
    if (!m_pFile) return 0;
    long cur = std::ftell(m_pFile);
    if (cur < 0 || std::fseek(m_pFile, 0, SEEK_END) != 0) return 0;
    long end = std::ftell(m_pFile);
    // Puts the stream back where it was, so asking for the size doesn't disturb sequential reads
    // or writes.
    std::fseek(m_pFile, cur, SEEK_SET);
    // 0 stands for failure or a size beyond 32 bits as well as for an empty file.
    if (end < 0 || static_cast<uint64_t>(end) > 0xFFFFFFFFu) return 0;
    return static_cast<unsigned>(end);
}

void* KvSingleFile::GetBuffer() {
    if (m_pBuffer) return m_pBuffer;
    if (!m_pFile) return nullptr;
    unsigned size = GetSize();
    if (size == 0 || size > 0x7FFFFFFFu) return nullptr;
    uint8_t* block = static_cast<uint8_t*>(std::malloc(size));
    if (!block) return nullptr;
    // Loading moves the stream to the end of the file and doesn't restore it.
    if (std::fseek(m_pFile, 0, SEEK_SET) != 0 || std::fread(block, 1, size, m_pFile) != size) {
        std::free(block);
        return nullptr;
    }
    m_pBuffer = block;
    m_nBufferSize = static_cast<int32_t>(size);
    return m_pBuffer;
}

void KvSingleFile::Close() {
    // The object owns the block; free accepts null, so closing twice is harmless.
    std::free(m_pBuffer);
    m_pBuffer = nullptr;
    m_nBufferSize = 0;
    if (m_pFile) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
}
