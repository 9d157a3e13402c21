// A fixture that loads the built library by its file name, as a program that
// resolves the exports at run time would. ZORCH_LIBRARY_PATH names the file.
#pragma once

#include <dlfcn.h>

#include <gtest/gtest.h>

namespace zorch::test {

class LoadedLibrary : public ::testing::Test {
protected:
    void SetUp() override {
        handle_ = dlopen(ZORCH_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle_, nullptr) << dlerror();
    }
    void TearDown() override {
        if (handle_ != nullptr) dlclose(handle_);
    }
    // The export called `name`, as a pointer to a function of type Function.
    template <typename Function>
    Function* Resolve(const char* name) {
        void* address = dlsym(handle_, name);
        EXPECT_NE(address, nullptr) << name;
        return reinterpret_cast<Function*>(address);
    }
    void* handle_ = nullptr;
};

}  // namespace zorch::test
