#include "container/QNHandleFile.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "runtime/QNBuf.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "support/BufBytes.h"
#include "support/LibraryTable.h"
#include "support/OrderReport.h"
#include "support/ScriptEnv.h"
#include "util/QNCharset.h"

using qn::QNHandleFile;
using qn::QNScript;
using qn::QNVar;
using qn::container::QNBuf;
using qntest::bufText;
using qntest::report;
using qntest::tooFew;

namespace {

// This source is UTF-8 while reports carry GBK text, so the expected messages are converted before
// they are compared or searched for.
std::string invalidFile() { return qn::utf8ToGbk("无效文件句柄"); }
std::string writeFailed() { return qn::utf8ToGbk("写文件失败"); }
std::string closeFailed() { return qn::utf8ToGbk("关闭文件失败"); }

// Writes `text` to the file `p` opened with mode `m`; a failed write is
// caught and its report kept in `e`, then the file is closed.
constexpr const char* kSave = R"(
    v fp
    v b
    v r
    v e
    v p s ""
    v m s ""
    v text s ""
    v size n 0
    o bufCreate b
    o strlen size text
    o bufWriteString r b text size
    o fopen fp p m
    o try r
    o fwrite r fp b
    o catch r
    o error e
    o fclose r fp
)";

bool isDirectory(const std::string& path) {
    // The keyword `struct` is needed here, since plain `stat` names the function called on the
    // next line. stat follows symbolic links, so a link to a directory counts as one, and a
    // missing path gives false.
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// GoogleTest builds a new fixture object for each test, so files, errors and scripts do not carry
// over from one test to the next. Within one test they do: loops that look at errors() by count or
// index clear the list first.
class QNHandleFileTest : public testing::Test {
protected:
    // Loads the listing as test/main.qns (or `url`), sets string variables,
    // runs it to its end or first failing order.
    std::unique_ptr<QNScript> run(const std::string& listing, const std::map<std::string, std::string>& strings = {},
                                  QNScript* parent = nullptr, const std::string& url = "test/main.qns") {
        env.write(url, listing);
        auto s = env.load(url, parent);
        // Values go in after loading and before the run, because the orders read them. Each name
        // must be declared with `v` in the listing, as the result of getVar is used without a null
        // check.
        for (const auto& [name, value] : strings) s->getVar(name)->setValue(value);
        s->run(0);
        return s;
    }
    std::string path(const std::string& relative) const { return env.dir() + "/" + relative; }
    static double number(const QNScript& s, const char* var) { return s.getVar(var)->toNumber(); }
    // The cast is unchecked and the handle is dereferenced at once, so the variable must hold a
    // live QNBuf. A null handle or another kind of object must not be passed here.
    static QNBuf& bufOf(const QNScript& s, const char* var) { return *static_cast<QNBuf*>(s.getVar(var)->toHandle()); }
    // Returns a reference to the live list, so a later call sees the errors of later runs as well.
    const std::vector<std::string>& errors() const { return env.frame.errors; }

    qntest::ScriptEnv env;
};

}  // namespace

TEST_F(QNHandleFileTest, SizeOfFiles) {
    env.temp.writeFile("empty.bin", "");
    env.temp.writeFile("five.bin", "12345");
    env.temp.writeFile("dir/inner.txt", "x");
    env.temp.writeFile("sparse.bin", "");
    // Past 32 bits (a 32-bit off_t or long once made it missing), no disk used.
    static_assert(sizeof(off_t) >= 8, "the build has large-file support");
    ASSERT_EQ(truncate(path("sparse.bin").c_str(), off_t(5) << 30), 0);
    const struct {
        std::string path;
        double size;
    } rows[] = {
        {path("missing.bin"), -1},
        {path("empty.bin"), 0},
        {path("five.bin"), 5},
        {path("sparse.bin"), 5368709120.0},
        {path("dir"), -1},  // a directory is no file
        {"", -1},
    };
    for (const auto& row : rows) {
        auto s = run("v n\nv p s \"\"\no fsize n p\n", {{"p", row.path}});
        EXPECT_EQ(number(*s, "n"), row.size) << row.path;
        EXPECT_EQ(s->getVar("n")->getType(), QNVar::kNumber);
    }
    EXPECT_TRUE(errors().empty());
}

// The file has 14 bytes. The first read takes 10, the read of zero bytes moves nothing, and the
// last asks for 10 when 4 remain. The fcheck results around the reads and the close show when the
// stream counts as open.
TEST_F(QNHandleFileTest, ReadsWholeBlocksOnly) {
    env.temp.writeFile("data.bin", std::string("0123456789abcd"));
    auto s = run(R"(
        v fp
        v b
        v p s ""
        v m s "rb"
        v ten n 10
        v zero n 0
        v open1
        v whole1
        v size1
        v pos1
        v whole0
        v size0
        v short
        v sizeShort
        v open2
        v closed
        v open3
        o fopen fp p m
        o fcheck open1 fp
        o bufCreate b
        o fread whole1 fp b ten
        o bufSize size1 b
        o bufGetPos pos1 b
        o fread whole0 fp b zero
        o bufSize size0 b
        o fread short fp b ten
        o bufSize sizeShort b
        o fcheck open2 fp
        o fclose closed fp
        o fcheck open3 fp
    )",
                 {{"p", path("data.bin")}});
    // The streamed errors()[0] is evaluated only when the expectation fails, which is when the
    // list has an entry to show.
    EXPECT_TRUE(errors().empty()) << errors()[0];
    EXPECT_EQ(number(*s, "open1"), 1);
    EXPECT_EQ(number(*s, "whole1"), 1);
    EXPECT_EQ(number(*s, "size1"), 10);
    // The position is back at 0 after a read, so a script can take values from the start of the
    // block without setting it first.
    EXPECT_EQ(number(*s, "pos1"), 0);
    // A read of zero bytes gives 0, not 1, and it still replaces the old block: the buffer goes
    // from 10 bytes to 0.
    EXPECT_EQ(number(*s, "whole0"), 0);
    EXPECT_EQ(number(*s, "size0"), 0);
    // Four bytes were left: the block is short, the buffer stays empty.
    EXPECT_EQ(number(*s, "short"), 0);
    EXPECT_EQ(number(*s, "sizeShort"), 0);
    // A short read is a result and not an error; the stream stays open until the script closes it.
    EXPECT_EQ(number(*s, "open2"), 1);
    EXPECT_EQ(number(*s, "closed"), 1);
    EXPECT_EQ(number(*s, "open3"), 0);
}

TEST_F(QNHandleFileTest, ReadBlockHoldsTheBytesAtTheStreamPosition) {
    std::string bytes(3000, '\0');
    // The pattern repeats every 256 bytes, since 7 is odd. The offset of 100 is no multiple of
    // that, so a block taken from the wrong place would differ. It also holds zero bytes, for
    // instance at i = 256 (1792 = 7 * 256), which would cut the data short if it were handled as a
    // C string.
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7);
    env.temp.writeFile("data.bin", bytes);
    auto s = run(R"(
        v fp
        v b
        v r
        v p s ""
        v m s "rb"
        v n1 n 100
        v n2 n 2900
        o fopen fp p m
        o bufCreate b
        o fread r fp b n1
        o fread r fp b n2
    )",
                 {{"p", path("data.bin")}});
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(number(*s, "r"), 1);
    // The second read starts at byte 100 and takes 2900, up to the end at 3000. Equality with
    // substr(100) also shows that it replaced the first block instead of being added behind it.
    EXPECT_EQ(bufText(bufOf(*s, "b")), bytes.substr(100));
}

TEST_F(QNHandleFileTest, FailedOpenGivesANullHandle) {
    auto s = run(R"(
        v fp
        v open
        v r
        v p s ""
        v m s "rb"
        o fopen fp p m
        o fcheck open fp
        o fclose r fp
    )",
                 {{"p", path("missing.bin")}});
    // fopen itself reports nothing here: the variable becomes a handle holding null, and fcheck
    // turns that into 0. The single error comes from fclose, so a script should test the handle
    // before it uses it.
    EXPECT_EQ(s->getVar("fp")->getType(), QNVar::kHandle);
    EXPECT_EQ(s->getVar("fp")->toHandle(), nullptr);
    EXPECT_EQ(number(*s, "open"), 0);
    ASSERT_EQ(errors().size(), 1u);
    EXPECT_EQ(errors()[0], report("fclose", invalidFile(), "r=fclose(fp);"));
}

// The buffer's position is put at 500 of 1000 before two writes. A write that began at the
// position would put out 500 bytes; the expected file holds the full text twice, 2000 bytes, so
// neither the position nor the first write shortens the second.
TEST_F(QNHandleFileTest, WriteTakesTheWholeBufferWhateverItsPosition) {
    std::string text(1000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    auto s = run(R"(
        v fp
        v b
        v r
        v w
        v p s ""
        v m s "wb"
        v text s ""
        v size n 1000
        v half n 500
        o bufCreate b
        o bufWriteString r b text size
        o bufSetPos r b half
        o fopen fp p m
        o fwrite w fp b
        o fwrite w fp b
        o fclose r fp
    )",
                 {{"p", path("out.bin")}, {"text", text}});
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(number(*s, "w"), 1);
    EXPECT_EQ(env.temp.readFile("out.bin"), text + text);
}

TEST_F(QNHandleFileTest, AppendModeWritesAtTheEnd) {
    // The old content is what tells the modes apart: after an append both lines must be there, in
    // order.
    env.temp.writeFile("log.txt", "one\n");
    auto s = run(R"(
        v fp
        v b
        v r
        v p s ""
        v m s "ab"
        v text s ""
        v size n 4
        o bufCreate b
        o bufWriteString r b text size
        o fopen fp p m
        o fwrite r fp b
        o fclose r fp
    )",
                 {{"p", path("log.txt")}, {"text", "two\n"}});
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(env.temp.readFile("log.txt"), "one\ntwo\n");
}

// The child gets a copy of the parent's handle in its own `fp`. It reads \"abcd\" through it,
// tries to close it, then opens the same file again as `mine`, so that one borrowed stream and one
// of its own can be compared.
TEST_F(QNHandleFileTest, ChildrenUseTheirAncestorsStreamsButCloseOnlyTheirOwn) {
    env.temp.writeFile("data.bin", "abcdefgh");
    auto parent = run(R"(
        v fp
        v p s ""
        v m s "rb"
        o fopen fp p m
    )",
                      {{"p", path("data.bin")}}, nullptr, "test/parent.qns");
    QNVar* parentFp = parent->getVar("fp");
    qn::QNObject* theirs = parentFp->toHandle();

    env.write("test/child.qns", R"(
        v fp
        v mine
        v b
        v r
        v closed
        v open
        v four n 4
        v p s ""
        v m s "rb"
        o bufCreate b
        o fread r fp b four
        o fclose closed fp
        o fopen mine p m
    )");
    // The steps of run() are written out here because `fp` takes a QNVar, while run() passes
    // strings only.
    auto child = env.load("test/child.qns", parent.get());
    child->getVar("fp")->setValue(*parentFp);
    child->getVar("p")->setValue(path("data.bin"));
    child->run(0);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(child->getVar("r")->toNumber(), 1);
    EXPECT_EQ(bufText(*static_cast<QNBuf*>(child->getVar("b")->toHandle())), "abcd");
    // fclose gives 1 for a borrowed stream too, although it is left open, so this result does not
    // prove that the stream is gone.
    EXPECT_EQ(child->getVar("closed")->toNumber(), 1);

    auto* parentFiles = static_cast<QNHandleFile*>(parent->getHandler("QNHandleFile"));
    auto* childFiles = static_cast<QNHandleFile*>(child->getHandler("QNHandleFile"));
    qn::QNObject* mine = child->getVar("mine")->toHandle();
    // The child's close left the parent's stream open; it reads on.
    EXPECT_TRUE(parentFiles->checkFile(theirs));
    EXPECT_TRUE(childFiles->checkFile(theirs));
    EXPECT_TRUE(childFiles->checkFile(mine));
    // Lookup goes upwards only: a script finds its ancestors' streams, but a parent does not find
    // those of its child.
    EXPECT_FALSE(parentFiles->checkFile(mine));

    // A reset closes the script's own streams only.
    child->reset();
    EXPECT_FALSE(childFiles->checkFile(mine));
    EXPECT_TRUE(childFiles->checkFile(theirs));
    parent->reset();
    EXPECT_FALSE(childFiles->checkFile(theirs));
}

TEST_F(QNHandleFileTest, AResetFlushesAndClosesUnclosedStreams) {
    auto s = run(R"(
        v fp
        v b
        v r
        v p s ""
        v m s "wb"
        v text s "kept"
        v size n 4
        o bufCreate b
        o bufWriteString r b text size
        o fopen fp p m
        o fwrite r fp b
    )",
                 {{"p", path("unclosed.bin")}});
    EXPECT_TRUE(errors().empty());
    // The pointer is taken before the reset, so that the same stream can be asked about
    // afterwards.
    qn::QNObject* fp = s->getVar("fp")->toHandle();
    auto* files = static_cast<QNHandleFile*>(s->getHandler("QNHandleFile"));
    ASSERT_TRUE(files->checkFile(fp));
    s->reset();
    EXPECT_FALSE(files->checkFile(fp));
    // Mode \"wb\" puts its data in place when the stream is closed, so finding the text here means
    // the reset completed the save as a close would.
    EXPECT_EQ(env.temp.readFile("unclosed.bin"), "kept");
}

// The rows share one directory and depend on their order: the first creates a/b/c, the second
// finds it there and still gives 1, and the third adds d under the existing a/b with a trailing
// slash. A plain file in the way gives 0, whether it is the last part of the path or an earlier
// one.
TEST_F(QNHandleFileTest, CreatesDirectoryChains) {
    env.temp.writeFile("plain.txt", "x");
    const struct {
        std::string dir;
        double result;
    } rows[] = {
        {path("a/b/c"), 1},
        {path("a/b/c"), 1},  // already there
        {path("a/b/d/"), 1},
        {path("plain.txt/sub"), 0},
        {path("plain.txt"), 0},
        {"", 0},
    };
    for (const auto& row : rows) {
        auto s = run("v r\nv d s \"\"\no createDir r d\n", {{"d", row.dir}});
        EXPECT_EQ(number(*s, "r"), row.result) << row.dir;
    }
    EXPECT_TRUE(isDirectory(path("a/b/c")));
    EXPECT_TRUE(isDirectory(path("a/b/d")));
    EXPECT_TRUE(errors().empty());
}

// Each row adds one faulty order to the same setup, in which `fp` is an open stream, `b` a buffer
// and `four` a number. That covers too few arguments, live objects of the wrong kind, and a value
// that is no handle.
TEST_F(QNHandleFileTest, BadInputsAreReported) {
    env.temp.writeFile("data.bin", "abcdefgh");
    const struct {
        std::string orders;
        std::string error;
    } rows[] = {
        {"o fsize r\n", report("fsize", tooFew("fsize"), "r=fsize();")},
        {"o fopen r p\n", report("fopen", tooFew("fopen"), "r=fopen(p);")},
        {"o fread r fp b\n", report("fread", tooFew("fread"), "r=fread(fp,b);")},
        {"o fwrite r fp\n", report("fwrite", tooFew("fwrite"), "r=fwrite(fp);")},
        {"o fread r other b four\n", report("fread", invalidFile(), "r=fread(other,b,four);")},
        {"o fwrite r other b\n", report("fwrite", invalidFile(), "r=fwrite(other,b);")},
        {"o fclose r other\n", report("fclose", invalidFile(), "r=fclose(other);")},
        {"o fclose r b\n", report("fclose", invalidFile(), "r=fclose(b);")},
        {"o fwrite r fp fp\n", report("fwrite", qn::utf8ToGbk("无效buf"), "r=fwrite(fp,fp);")},
        {"o fread r fp other four\n", report("fread", qn::utf8ToGbk("无效buf"), "r=fread(fp,other,four);")},
        {"o fwrite r fp other\n", report("fwrite", qn::utf8ToGbk("无效buf"), "r=fwrite(fp,other);")},
        {"o fread r fp four four\n", "test/main.qns api fread() error:var type to handler type fail"},
        {"o fcheck r four\n", "test/main.qns api fcheck() error:var type to handler type fail"},
    };
    for (const auto& row : rows) {
        // Only the first entry is compared below, so what the previous row left must go first.
        env.frame.errors.clear();
        // `other` is a live object that no file or buffer library owns.
        auto s = run("v r\nv fp\nv b\nv other\nv four n 4\nv p s \"\"\nv m s \"rb\"\n"
                     "o fopen fp p m\no bufCreate b\no setH other\n" +
                         row.orders,
                     {{"p", path("data.bin")}});
        ASSERT_FALSE(errors().empty()) << row.orders;
        // Just the beginning is compared, as long as the expected text. The last two rows stop
        // before the part of the report that shows the call.
        EXPECT_EQ(errors()[0].substr(0, row.error.size()), row.error) << row.orders;
    }
}

TEST(QNHandleFileRegistryTest, RegisteredInTableOrderWithReadableRemarks) {
    qntest::ScriptEnv env;
    QNScript script(&env.frame);
    auto* library = script.getHandler("QNHandleFile");
    ASSERT_NE(library, nullptr);
    // The comparison is by position as well as by name, so an order that is added, removed or
    // moved in the library's table must be changed here too.
    EXPECT_EQ(qntest::registeredOrders(*library, script),
              (std::vector<std::string>{"fsize", "fopen", "fcheck", "fclose", "fread", "fwrite", "createDir"}));
    qntest::expectReadable(*library);
}

TEST_F(QNHandleFileTest, ASaveReplacesTheOldFileOnlyAtItsClose) {
    env.temp.writeFile("save.bin", "old save");
    // The `wait` ends the first run between the write and the close, which gives the test a moment
    // to look at the disk while the stream is open. The second run goes on from there to fclose.
    auto s = run(R"(
        v fp
        v b
        v r
        v p s ""
        v m s "wb"
        v text s "new save"
        v size n 8
        o bufCreate b
        o bufWriteString r b text size
        o fopen fp p m
        o fwrite r fp b
        o wait r
        o fclose r fp
    )",
                 {{"p", path("save.bin")}});
    EXPECT_EQ(env.temp.readFile("save.bin"), "old save");  // written beside it until the close
    EXPECT_EQ(s->run(0), 0u);
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(env.temp.readFile("save.bin"), "new save");
    std::set<std::string> names;
    // The iterator does not descend into subdirectories; save.bin lies directly in this one, so a
    // leftover file beside it would show up.
    for (const auto& e : std::filesystem::directory_iterator(env.dir())) names.insert(e.path().filename().string());
    for (const auto& n : names) EXPECT_EQ(n.find(".qnsave"), std::string::npos) << n;
}

TEST_F(QNHandleFileTest, AFullDiskFailsTheWriteAndTheCloseAndKeepsTheOldSave) {
    env.temp.writeFile("save.bin", "old save");
    env.temp.writeFile("log.txt", "one\n");
    const std::string big(20000, 'x');
    // The disk is a file-size limit of 4 KB in a child process, whose
    // exceeding writes fail (EFBIG) instead of raising SIGXFSZ.
    auto saveOnAFullDisk = [&] {
            // With the signal ignored, a write past the limit returns an error instead of ending
            // the process. Both this and the limit apply to the whole process, and a lowered hard
            // limit cannot be raised again without privilege, hence the child process.
            signal(SIGXFSZ, SIG_IGN);
            rlimit limit{4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            for (const char* mode : {"wb", "ab"}) {
                const std::string target = std::string(mode) == "wb" ? "save.bin" : "log.txt";
                env.frame.errors.clear();
                env.frame.traces.clear();
                // The 20000 bytes exceed the 4096 allowed. Three runs follow: the first ends at
                // the failing fwrite with nothing reported, the second takes the catch, fills `e`
                // and fails at fclose, and the third tries fclose again. That leaves two equal
                // errors.
                auto s = run(kSave, {{"p", path(target)}, {"m", mode}, {"text", big}});
                // The write fails inside the try; the script goes on at its catch.
                bool caught = errors().empty();
                s->run(0);
                caught = caught && s->getVar("e")->toString().find(writeFailed()) != std::string::npos;
                // The close finds the save incomplete, and says so again at each retry.
                s->run(0);
                // The size is tested first, so the two entries are indexed only when they exist.
                bool closeReported = errors().size() == 2 && errors()[0].find(closeFailed()) != std::string::npos &&
                                     errors()[1] == errors()[0];
                // EXPECT_EXIT matches its pattern against what the child writes to stderr, so this
                // line carries the results out of the process.
                std::fprintf(stderr, "%s caught=%d closeReported=%d\n", mode, caught, closeReported);
                if (!caught || !closeReported) _exit(1);
            }
            // `s` has been destroyed at the end of each pass by now, so the scripts are torn down
            // before the process ends; _exit itself runs no destructors.
            _exit(0);
    };
    // The child shares the disk with this process but not its memory, so the checks that follow
    // look at files and not at errors().
    EXPECT_EXIT(saveOnAFullDisk(), testing::ExitedWithCode(0), "wb caught=1 closeReported=1\nab caught=1 closeReported=1");
    EXPECT_EQ(env.temp.readFile("save.bin"), "old save");
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(env.dir())) names.insert(e.path().filename().string());
    for (const auto& n : names) EXPECT_EQ(n.find(".qnsave"), std::string::npos) << n;
}

TEST_F(QNHandleFileTest, FifosAndSocketsAreRefusedWithoutBlocking) {
    // Opening a FIFO normally waits until the other end is opened too. Nobody opens it here, so an
    // fopen that waited would hang the test.
    ASSERT_EQ(mkfifo(path("pipe").c_str(), 0600), 0);
    int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const std::string sockPath = path("sock");
    // The path must fit with its closing zero. Without this check snprintf would cut a long path
    // and bind would create the socket under another name.
    ASSERT_LT(sockPath.size(), sizeof addr.sun_path);
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", sockPath.c_str());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    for (const char* name : {"pipe", "sock"}) {
        for (const char* mode : {"rb", "r+", "wb", "ab", "a+"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            auto s = run(R"(
                v size
                v fp
                v open
                v p s ""
                v m s ""
                o fsize size p
                o fopen fp p m
                o fcheck open fp
            )",
                         {{"p", path(name)}, {"m", mode}});
            EXPECT_TRUE(errors().empty());
            EXPECT_EQ(number(*s, "size"), -1);
            EXPECT_EQ(number(*s, "open"), 0);
        }
    }
    close(sock);
    // The modes above include \"wb\", which replaces its target at the close; the pipe must still
    // be a pipe after that.
    struct stat info;
    ASSERT_EQ(stat(path("pipe").c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));  // not replaced by a file
}
