#include "app/RestartScript.h"

#include <gtest/gtest.h>

#include "base/TextCodec.h"

TEST(RestartScript, ExactBytesWithTheDelayAndTheQuotedProgram) {
    const std::string folder = Utf8ToText(u8"C:\\下载 工具\\quillet.exe");
    const struct {
        int delay;
        const char* count;
    } cases[] = {{2, "2"}, {0, "2"}, {-5, "2"}, {7, "7"}};
    for (const auto& c : cases)
        EXPECT_EQ(MakeRestartScript(folder, c.delay),
                  std::string("@echo off \r\n@ping 127.0.0.1 -n ") + c.count + " >nul\r\nstart \"\" \"" + folder +
                      "\"\r\ndel Restart.bat")
            << c.delay;
    // A name that looks like a placeholder is taken as it is.
    EXPECT_EQ(MakeRestartScript("C:\\{delay}\\q.exe", 3),
              "@echo off \r\n@ping 127.0.0.1 -n 3 >nul\r\nstart \"\" \"C:\\{delay}\\q.exe\"\r\ndel Restart.bat");
}
