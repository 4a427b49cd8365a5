#pragma once
// Byte sources under the guide reader: a file, a download's body, bytes in
// memory, a buffered reader with an explicit first fill, and a gzip decoder.
// A read answers up to len bytes, 0 at the end of the data, and throws on a
// failure of the underlying stream.
#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace orvane {

class BodyReader;

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual std::size_t read(char* buffer, std::size_t len) = 0;
};

class MemorySource : public ByteSource {
public:
    explicit MemorySource(std::string_view bytes) : bytes_(bytes) {}
    std::size_t read(char* buffer, std::size_t len) override;

private:
    std::string_view bytes_;
    std::size_t pos_ = 0;
};

// Over an open file; the caller keeps ownership of the FILE.
class FileSource : public ByteSource {
public:
    explicit FileSource(std::FILE* file) : file_(file) {}
    std::size_t read(char* buffer, std::size_t len) override;

private:
    std::FILE* file_;
};

class BodySource : public ByteSource {
public:
    explicit BodySource(BodyReader& body) : body_(body) {}
    std::size_t read(char* buffer, std::size_t len) override;

private:
    BodyReader& body_;
};

// A 64 KiB buffer over a source. fill() makes the first read so its failure
// can be told apart, and peek() shows what it brought.
class BufferedSource : public ByteSource {
public:
    static constexpr std::size_t kSize = 64 * 1024;
    explicit BufferedSource(ByteSource& inner) : inner_(inner), buffer_(kSize) {}
    void fill();
    std::string_view peek() const { return {buffer_.data() + pos_, end_ - pos_}; }
    std::size_t read(char* buffer, std::size_t len) override;

private:
    ByteSource& inner_;
    std::vector<char> buffer_;
    std::size_t pos_ = 0;
    std::size_t end_ = 0;
};

// gzip (also several members one after the other) with a 32 KiB input
// buffer. Invalid data and data that stops inside a member throw.
class GzipSource : public ByteSource {
public:
    static constexpr std::size_t kInput = 32 * 1024;
    explicit GzipSource(ByteSource& inner);
    ~GzipSource() override;
    GzipSource(const GzipSource&) = delete;
    GzipSource& operator=(const GzipSource&) = delete;
    std::size_t read(char* buffer, std::size_t len) override;

private:
    bool refill();
    struct Stream;
    ByteSource& inner_;
    std::unique_ptr<Stream> stream_;
    std::vector<char> input_;
    bool input_ended_ = false;
    bool finished_ = false;
};

}  // namespace orvane
