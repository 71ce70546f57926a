// One javaExec round trip with two arguments, 12 and "abc", to a static Java
// method that joins them ("12,abc"): the lookup of class and method, the
// String[] with its two elements, the call, the result's UTF-8 bytes and the
// release of every local reference. The floor beside it is the bare JNI
// call with the class, method and array made once. Figures in nanoseconds.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

#include "app/QNLibraries.h"
#include "bench/BenchFrame.h"
#include "engine/platform/FileUtils.h"
#include "engine/platform/JavaVmLauncher.h"
#include "engine/platform/JniHelper.h"
#include "frame/QNGameFrame.h"
#include "runtime/QNScript.h"
#include "runtime/QNVar.h"
#include "runtime/QNXmlMgr.h"
#include "stage/HandleJavaFunc.h"

namespace {

// The order has one output operand, r, followed by the inputs: class, method, then the two
// arguments. It is the script's only order, so the benchmark fetches it as order 0. The argument a
// is typed as a number and b as text, so the result check also covers turning 12 into "12".
const char* const kCall =
    "<?xml version=\"1.0\"?>\n<s>\n"
    "<v n=\"r\"/>\n<v n=\"cls\" t=\"s\">\"qntest/JavaSide\"</v>\n<v n=\"fn\" t=\"s\">\"join\"</v>\n"
    "<v n=\"a\" t=\"n\">12</v>\n<v n=\"b\" t=\"s\">\"abc\"</v>\n"
    "<o n=\"javaExec\"><o>r</o><i>cls</i><i>fn</i><i>a</i><i>b</i></o>\n</s>\n";

class JavaBenchFrame : public BenchFrame {
public:
    // The handler name given here is the one the benchmark later passes to getHandler, so the two
    // must stay equal.
    void onRegHandler(qn::QNScript* s) override {
        BenchFrame::onRegHandler(s);
        s->regHandler(std::make_unique<HandleJavaFunc>(), "HandleJavaFunc");
    }
};

// Both benchmarks call this on entry, and the library may enter a benchmark several times while it
// settles the iteration count, so start must cope with repeated calls. The VM is handed to
// JniHelper before getEnv is asked for an environment.
JNIEnv* javaEnv() {
    std::string error;
    JavaVM* vm = engine::JavaVmLauncher::start(QN_BENCH_JAR, error);
    if (!vm) throw std::runtime_error(error);
    engine::JniHelper::setJavaVM(vm);
    return engine::JniHelper::getEnv();
}

void BM_JavaExecTwoArguments(benchmark::State& state) {
    javaEnv();
    char pattern[] = "/tmp/bench_java_XXXXXX";
    if (!mkdtemp(pattern)) return state.SkipWithError("mkdtemp");
    const std::string root = pattern;
    std::ofstream(root + "/call.qns.xml") << kCall;
    engine::FileUtils::getInstance().setSearchPaths({root});
    qn::QNXmlMgr::getSingleton().clear();
    {
        JavaBenchFrame frame;
        qn::QNScript script(&frame);
        script.setUrl("call.qns");
        if (!script.loadMidCode()) return state.SkipWithError("the script did not load");
        qn::QNHandler* java = script.getHandler("HandleJavaFunc");
        // The order as registered: its count check, its result typed, its body.
        qn::QNOrderMethod javaExec = nullptr;
        for (const qn::QNOrderEntry& entry : java->orders())
            if (std::string(entry.name) == "javaExec") javaExec = entry.method;
        if (!javaExec) return state.SkipWithError("javaExec is not registered");
        qn::QNOrder* order = script.getOrder(0);
        for (auto _ : state) {
            script.setOrderPos(0);
            (java->*javaExec)(&script, order);
        }
        if (script.getVarValue("r") != "12,abc") state.SkipWithError("wrong result");
    }
    qn::QNXmlMgr::getSingleton().clear();
    std::filesystem::remove_all(root);
}

void BM_JniCallFloor(benchmark::State& state) {
    JNIEnv* env = javaEnv();
    engine::JniMethodInfo m;
    if (!engine::JniHelper::getStaticMethodInfo(m, "qntest/JavaSide", "join", HandleJavaFunc::kSignature))
        return state.SkipWithError("qntest/JavaSide.join not found");
    jclass stringClass = env->FindClass("java/lang/String");
    jobjectArray args = env->NewObjectArray(2, stringClass, nullptr);
    jstring a = env->NewStringUTF("12");
    jstring b = env->NewStringUTF("abc");
    env->SetObjectArrayElement(args, 0, a);
    env->SetObjectArrayElement(args, 1, b);
    for (auto _ : state) {
        jobject result = env->CallStaticObjectMethod(m.classID, m.methodID, args);
        // No Java caller returns here to free local references, so without this release they would
        // pile up with each iteration.
        env->DeleteLocalRef(result);
    }
    // The casts give the list one element type, since the handles have different static types. The
    // classID is included because the method lookup handed it out as a local reference.
    for (jobject ref : {static_cast<jobject>(a), static_cast<jobject>(b), static_cast<jobject>(args),
                        static_cast<jobject>(stringClass), static_cast<jobject>(m.classID)})
        env->DeleteLocalRef(ref);
}

}  // namespace

BENCHMARK(BM_JavaExecTwoArguments)->Unit(benchmark::kNanosecond);
BENCHMARK(BM_JniCallFloor)->Unit(benchmark::kNanosecond);

BENCHMARK_MAIN();
