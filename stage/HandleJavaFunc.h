#pragma once

#include <jni.h>

#include <string>

#include "runtime/QNHandler.h"
#include "stage/HandleJavaFuncOrders.h"

// Calls public static methods of the application's Java classes through
// the engine's Java bridge. A callable method takes an Object[] (always
// Strings here) and returns an Object (a String is expected). No state of
// its own.
class HandleJavaFunc : public qn::QNHandler {
public:
    // The one signature javaExec calls.
    static constexpr const char* kSignature = "([Ljava/lang/Object;)Ljava/lang/Object;";

    qn::QNOrderTable orders() const override;

    QN_ORDERS_HandleJavaFunc
};

// The UTF-8 bytes of a Java string (String.getBytes("utf-8")); "" for null,
// an empty string, or a conversion that fails.
std::string jstringTostring(JNIEnv* env, jstring javaString);
