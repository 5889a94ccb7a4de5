// IFile / KvRefObject / KvSingleFile: the file objects of the pack layer.
//
// Everything in the pack subsystem reads and writes through IFile. Objects are reference counted
// through KvRefObject: a new object has count 0, and a Release that finds the count at 1 or less
// deletes it, so `f->Release()` on a fresh object frees it.
// KvSingleFile is a disk file (a stdio stream); GetBuffer loads the whole content once and keeps it.
// Not synchronised: one thread per object.
#pragma once
#include <atomic>
#include <cstdint>
#include <cstdio>

class IFile {
public:
    virtual int AddRef() = 0;
    virtual int Release() = 0;
    virtual unsigned Read(void* buffer, unsigned length) = 0;         // bytes copied
    virtual unsigned Write(const void* buffer, unsigned length) = 0;  // bytes written
    virtual long Seek(long offset, int whence) = 0;                   // new position, -1 on error
    virtual long Tell() = 0;
    virtual void Close() = 0;
    virtual unsigned GetSize() = 0;
    virtual void* GetBuffer() = 0;  // owned by the object
    virtual ~IFile() = default;
};

class KvRefObject {
public:
    virtual ~KvRefObject() = default;
    virtual void DeleteThis() { delete this; }

    int IncRefCount() { return ++m_nRefCount; }
    int DecRefCount() {
        int before = m_nRefCount.fetch_sub(1);
        if (before <= 1) {
            DeleteThis();
            return 0;
        }
        return before - 1;
    }
    int GetRefCount() const { return m_nRefCount; }

private:
    std::atomic<int32_t> m_nRefCount{0};
};

class KvSingleFile : public IFile, public KvRefObject {
public:
    KvSingleFile() = default;
    ~KvSingleFile() override { Close(); }
    KvSingleFile(const KvSingleFile&) = delete;
    KvSingleFile& operator=(const KvSingleFile&) = delete;

    bool Open(const char* path, const char* mode);
    bool Create(const char* path);  // "wb+", creating the folder when needed
    bool IsOpen() const { return m_pFile != nullptr; }
    FILE* GetStream() const { return m_pFile; }

    int AddRef() override { return IncRefCount(); }
    int Release() override { return DecRefCount(); }
    unsigned Read(void* buffer, unsigned length) override;
    unsigned Write(const void* buffer, unsigned length) override;
    long Seek(long offset, int whence) override;
    long Tell() override;
    void Close() override;
    unsigned GetSize() override;
    void* GetBuffer() override;

private:
    FILE* m_pFile = nullptr;       // open stream or null
    uint8_t* m_pBuffer = nullptr;  // whole content after GetBuffer (malloc)
    int32_t m_nBufferSize = 0;     // length of m_pBuffer, 0 until loaded
};
