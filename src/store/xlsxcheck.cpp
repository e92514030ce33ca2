/*
 * Checks a zip workbook by reading it back. CheckWorkbook finds the zip's end record, reads the
 * central directory into Entry records, requires every expected sheet part to be listed, and hands
 * each part to readPart with a PartCheck chosen by the part's kind. readPart reads the part's
 * stored or deflated data, computes its unpacked length and CRC-32, and streams the bytes to the
 * check, whose whole() gives the verdict once the data ends. Sheets are held to the length and CRC
 * of their rows, XML parts to complete well-formed XML, and other parts to length and CRC alone.
 */
#include "store/xlsxcheck.h"

#include <QByteArray>
#include <QFile>
#include <QXmlStreamReader>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <zlib.h>

namespace xlsxcheck {

namespace {

// Data is read, unpacked and summed in pieces of at most 1 MiB, which also keeps each crc32 call's
// length within its uInt argument.
constexpr qint64 kChunk = 1 << 20;

// Zip fields are little-endian: u16 and u32 read two and four bytes from p, the first byte lowest.
quint16 u16(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<quint16>(b[0] | (b[1] << 8));
}

quint32 u32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return static_cast<quint32>(b[0]) | (static_cast<quint32>(b[1]) << 8)
           | (static_cast<quint32>(b[2]) << 16) | (static_cast<quint32>(b[3]) << 24);
}

// Checks the bytes of one part as they are read back.
class PartCheck {
public:
    virtual ~PartCheck() = default;
    // feed gets the part's unpacked bytes in order, possibly in many pieces; whole is asked after
    // the last piece.
    virtual void feed(const char* data, qint64 n) = 0;
    virtual bool whole() = 0;
};

// A part of another kind: its length and CRC only.
class AnyCheck : public PartCheck {
public:
    void feed(const char*, qint64) override {}
    bool whole() override { return true; }
};

// Any XML part: complete, well-formed XML whose root element is closed.
class XmlCheck : public PartCheck {
public:
    // Data arrives in pieces, so each piece is added and parsed as far as it goes; running out of
    // data mid-document shows as PrematureEndOfDocumentError, not as a failure.
    void feed(const char* data, qint64 n) override
    {
        reader_.addData(QByteArray(data, static_cast<qsizetype>(n)));
        read();
    }
    bool whole() override
    {
        read();
        // After the last piece a premature end still counts as ended here; what proves the
        // document complete is depth_ back at 0 after a root element.
        const bool ended = !reader_.hasError()
                           || reader_.error() == QXmlStreamReader::PrematureEndOfDocumentError;
        return !broken_ && ended && sawRoot_ && depth_ == 0;
    }

private:
    void read()
    {
        while (!broken_ && !reader_.atEnd()) {
            switch (reader_.readNext()) {
            case QXmlStreamReader::StartElement:
                // A start tag at depth 0 after the root element has already closed.
                if (sawRoot_ && depth_ == 0)
                    broken_ = true; // a second root: two documents run together
                sawRoot_ = true;
                ++depth_;
                break;
            case QXmlStreamReader::EndElement:
                --depth_;
                break;
            case QXmlStreamReader::Invalid:
                if (reader_.error() != QXmlStreamReader::PrematureEndOfDocumentError)
                    broken_ = true;
                // Parsing stops at an error or at the end of the data so far; the next feed
                // resumes it.
                return;
            default:
                break;
            }
        }
    }
    QXmlStreamReader reader_;
    int depth_ = 0;
    bool sawRoot_ = false;
    bool broken_ = false;
};

// A sheet: its rows are exactly the bytes of its rows scratch file, and it ends after them.
// (The rows themselves are not parsed: the CRC holds them to what the writer wrote.)
class SheetCheck : public PartCheck {
public:
    // left_ counts the row bytes still expected, starting from rows.bytes.
    explicit SheetCheck(const SheetRows& rows) : rows_(rows), left_(rows.bytes) {}
    void feed(const char* data, qint64 n) override
    {
        while (n > 0 && !broken_) {
            if (phase_ == Phase::Head) {
                const qint64 take = std::min<qint64>(n, kChunk);
                head_.append(data, static_cast<qsizetype>(take));
                data += take;
                n -= take;
                // head_ keeps every byte before the tag, so a tag split across two pieces is still
                // found.
                const qsizetype open = head_.indexOf(kOpen);
                if (open < 0) {
                    // Gives up once more than 4 MiB have arrived without the opening tag.
                    broken_ = head_.size() > 4 * kChunk; // no rows where they begin
                    continue;
                }
                // What follows the opening tag is the rows' first bytes.
                const QByteArray after = head_.mid(open + qsizetype(std::strlen(kOpen)));
                head_.clear();
                phase_ = Phase::Rows;
                rowsBytes(after.constData(), after.size());
            } else if (phase_ == Phase::Rows) {
                // rowsBytes uses all of n: while rows remain it takes n whole, and when they end
                // it moves the rest to the tail.
                const qint64 used = rowsBytes(data, n);
                data += used;
                n -= used;
            } else {
                tail_.append(data, static_cast<qsizetype>(n));
                // The tail holds only the closing tags and what follows them; more than 4 MiB of
                // it marks the sheet broken.
                broken_ = tail_.size() > 4 * kChunk;
                n = 0;
            }
        }
    }
    bool whole() override
    {
        // A sheet is whole when exactly rows_.bytes bytes with the recorded CRC followed the
        // opening tag, "</sheetData>" came at once after them, and the part ended with
        // "</worksheet>" once whitespace is trimmed.
        return !broken_ && phase_ == Phase::Tail && crc_ == rows_.crc
               && tail_.startsWith("</sheetData>") && tail_.trimmed().endsWith("</worksheet>");
    }

private:
    static constexpr const char* kOpen = "<sheetData>";
    enum class Phase { Head, Rows, Tail };
    // Takes what belongs to the rows; the rest goes to the tail. Answers the bytes taken.
    qint64 rowsBytes(const char* data, qint64 n)
    {
        // Example: with 10 row bytes left and a piece of 25, the first 10 go into the CRC, the
        // phase turns to Tail, the other 15 start the tail, and 25 is answered.
        const qint64 take = static_cast<qint64>(std::min<quint64>(left_, quint64(n)));
        for (qint64 done = 0; done < take;) {
            const auto piece = static_cast<uInt>(std::min<qint64>(take - done, kChunk));
            crc_ = crc32(crc_, reinterpret_cast<const Bytef*>(data + done), piece);
            done += piece;
        }
        left_ -= static_cast<quint64>(take);
        if (left_ == 0) {
            phase_ = Phase::Tail;
            tail_.append(data + take, static_cast<qsizetype>(n - take));
            return n;
        }
        return take;
    }
    SheetRows rows_;
    quint64 left_;
    uLong crc_ = crc32(0L, Z_NULL, 0);
    Phase phase_ = Phase::Head;
    QByteArray head_, tail_;
    bool broken_ = false;
};

// One central-directory entry: compression method, CRC-32, packed and unpacked lengths, and the
// offset of the part's local header.
struct Entry {
    QString name;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 packed = 0;
    quint32 size = 0;
    quint32 offset = 0;
};

// Reads one part's data, unpacks it and hands it to the check. Answers "" or what is wrong.
QString readPart(QFile& file, const Entry& e, PartCheck& check)
{
    const QString incomplete = QStringLiteral("the workbook's part %1 came out incomplete").arg(e.name);
    char local[30];
    // The local header is 30 bytes and begins with the zip local-header signature. Its name and
    // extra-field lengths, at bytes 26 and 28, may differ from the central directory's, so the
    // data's start is computed from them.
    if (!file.seek(e.offset) || file.read(local, 30) != 30 || u32(local) != 0x04034b50)
        return incomplete;
    qint64 at = qint64(e.offset) + 30 + u16(local + 26) + u16(local + 28);
    qint64 packedLeft = e.packed;
    // crc and size are computed over the unpacked bytes and compared at the end with what the
    // central directory records.
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 size = 0;
    auto take = [&](const char* data, qint64 n) {
        for (qint64 done = 0; done < n;) {
            const auto piece = static_cast<uInt>(std::min<qint64>(n - done, kChunk));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(data + done), piece);
            done += piece;
        }
        size += quint64(n);
        check.feed(data, n);
    };
    QByteArray in(kChunk, Qt::Uninitialized);
    // Method 0 is stored: the packed bytes are the data itself.
    if (e.method == 0) {
        while (packedLeft > 0) {
            const qint64 n = std::min(packedLeft, kChunk);
            if (!file.seek(at) || file.read(in.data(), n) != n)
                return incomplete;
            take(in.constData(), n);
            at += n;
            packedLeft -= n;
        }
    } else if (e.method == 8) {
        z_stream z{};
        // Method 8 is deflate; a zip holds raw deflate data without a zlib header, hence the
        // negative window bits.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return QStringLiteral("the workbook cannot be read back: out of memory");
        // inflateEnd runs on every return from here on, the early ones included.
        const std::unique_ptr<z_stream, int (*)(z_stream*)> end(&z, inflateEnd);
        QByteArray out(kChunk, Qt::Uninitialized);
        int state = Z_OK;
        while (state != Z_STREAM_END) {
            // Input is refilled only after inflate has used all of it; packed data that runs out
            // before the deflate stream ends marks the part incomplete.
            if (z.avail_in == 0) {
                if (packedLeft == 0)
                    return incomplete;
                const qint64 n = std::min(packedLeft, kChunk);
                if (!file.seek(at) || file.read(in.data(), n) != n)
                    return incomplete;
                at += n;
                packedLeft -= n;
                z.next_in = reinterpret_cast<Bytef*>(in.data());
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = static_cast<uInt>(out.size());
            state = inflate(&z, Z_NO_FLUSH);
            if (state != Z_OK && state != Z_STREAM_END)
                return incomplete;
            // Each pass hands on whatever inflate produced, which may be nothing.
            take(out.constData(), out.size() - qint64(z.avail_out));
        }
    } else {
        return QStringLiteral("the workbook's part %1 is packed in a way it cannot be read back")
            .arg(e.name);
    }
    // A part passes only when it matches the directory's CRC and length and its check finds it
    // whole.
    if (crc != e.crc || size != e.size || !check.whole())
        return incomplete;
    return {};
}

}  // namespace

// pread reads at explicit offsets, so the descriptor's position stays where it was. A read
// interrupted by a signal is retried; an error, or the file ending before `bytes`, gives false.
// With bytes zero, the CRC of no data is returned.
bool FileCrc(int fd, quint64 bytes, quint32& crc)
{
    uLong sum = crc32(0L, Z_NULL, 0);
    QByteArray buffer(kChunk, Qt::Uninitialized);
    for (quint64 at = 0; at < bytes;) {
        const auto want = static_cast<size_t>(std::min<quint64>(bytes - at, quint64(kChunk)));
        const ssize_t got = ::pread(fd, buffer.data(), want, static_cast<off_t>(at));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        sum = crc32(sum, reinterpret_cast<const Bytef*>(buffer.constData()), uInt(got));
        at += quint64(got);
    }
    crc = static_cast<quint32>(sum);
    return true;
}

QString CheckWorkbook(const QString& path, const std::vector<SheetRows>& sheets)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("the written workbook cannot be read back: ") + file.errorString();
    const QString notZip = QStringLiteral("the written workbook is not a whole zip file");
    // The end record of the zip: 22 bytes and a comment of at most 65535 bytes.
    const qint64 size = file.size();
    // The end record is searched backwards from its latest possible position within the last 22 +
    // 65535 bytes, so the one nearest the file's end is taken; a file shorter than 22 bytes yields
    // none.
    const qint64 tailSize = std::min<qint64>(size, 22 + 65535);
    if (!file.seek(size - tailSize))
        return notZip;
    const QByteArray tail = file.read(tailSize);
    qsizetype end = -1;
    for (qsizetype i = tail.size() - 22; i >= 0; --i)
        if (u32(tail.constData() + i) == 0x06054b50) {
            end = i;
            break;
        }
    if (end < 0)
        return notZip;
    const char* eocd = tail.constData() + end;
    // In the end record, byte 10 holds the total entry count, byte 12 the directory's length and
    // byte 16 its offset.
    const quint16 count = u16(eocd + 10);
    const quint32 dirSize = u32(eocd + 12);
    const quint32 dirOffset = u32(eocd + 16);
    // The workbook library writes no zip64 records; a size that would need one is not read.
    if (count == 0xFFFF || dirOffset == 0xFFFFFFFF || qint64(dirOffset) + dirSize > size)
        return notZip;
    if (!file.seek(dirOffset))
        return notZip;
    const QByteArray dir = file.read(dirSize);
    if (dir.size() != qsizetype(dirSize))
        return notZip;
    std::vector<Entry> entries;
    // Each directory entry is 46 fixed bytes followed by its name, extra field and comment, whose
    // lengths sit at bytes 28, 30 and 32; the method, CRC, packed and unpacked lengths and header
    // offset sit at 10, 16, 20, 24 and 42.
    for (qsizetype at = 0; entries.size() < count;) {
        if (at + 46 > dir.size() || u32(dir.constData() + at) != 0x02014b50)
            return notZip;
        const char* h = dir.constData() + at;
        Entry e;
        e.method = u16(h + 10);
        e.crc = u32(h + 16);
        e.packed = u32(h + 20);
        e.size = u32(h + 24);
        e.offset = u32(h + 42);
        const quint16 nameLength = u16(h + 28);
        if (at + 46 + nameLength > dir.size())
            return notZip;
        e.name = QString::fromUtf8(h + 46, nameLength);
        // 0xFFFFFFFF in these fields means the real value sits in a zip64 record, which is not
        // read.
        if (e.packed == 0xFFFFFFFF || e.size == 0xFFFFFFFF || e.offset == 0xFFFFFFFF)
            return notZip;
        entries.push_back(e);
        at += 46 + nameLength + u16(h + 30) + u16(h + 32);
    }
    // Each sheet the writer recorded must appear by name among the entries.
    for (const SheetRows& s : sheets)
        if (std::none_of(entries.begin(), entries.end(),
                         [&s](const Entry& e) { return e.name == s.part; }))
            return QStringLiteral("the workbook's part %1 is missing").arg(s.part);
    for (const Entry& e : entries) {
        // Every part the library writes holds something; an empty one lost all its bytes.
        if (e.size == 0)
            return QStringLiteral("the workbook's part %1 came out empty").arg(e.name);
        std::unique_ptr<PartCheck> check;
        const auto sheet = std::find_if(sheets.begin(), sheets.end(),
                                        [&e](const SheetRows& s) { return s.part == e.name; });
        // A sheet with zero row bytes gets the XML check, as do the other .xml and .rels parts.
        if (sheet != sheets.end() && sheet->bytes > 0)
            check = std::make_unique<SheetCheck>(*sheet);
        else if (e.name.endsWith(QLatin1String(".xml")) || e.name.endsWith(QLatin1String(".rels")))
            check = std::make_unique<XmlCheck>();
        else
            check = std::make_unique<AnyCheck>();
        const QString problem = readPart(file, e, *check);
        // The first part that fails ends the check with its message.
        if (!problem.isEmpty())
            return problem;
    }
    return {};
}

}  // namespace xlsxcheck
