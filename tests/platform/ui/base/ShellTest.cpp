#include "platform/ui/base/Shell.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

namespace {

TEST(Shell, OnlyWebAndMailAddressesAreHandedOn) {
    struct Case {
        const char* Address;
        bool Allowed;
    };
    const Case cases[] = {
        {"http://www.example.ir/news/1.html", true},
        {"https://example.ir/?q=%D8%B3", true},
        {"HTTPS://Example.ir", true},
        {"mailto:info@example.ir", true},
        {"  https://example.ir  ", true},
        {"file:///usr/bin/xterm", false},
        {"file:///home/user/a.pdf", false},
        {"/usr/bin/xterm", false},
        {"xterm", false},
        {"javascript:alert(1)", false},
        {"ftp://example.ir/a", false},
        {"smb://host/share", false},
        {"http:///nohost", false},
        {"https://exa mple.ir", false},
        {"http://example.ir/\nfile:///x", false},
        {"mailto:", false},
        {"mailto:nobody", false},
        {"mailto:a@b@c", false},
        {"mailto:file:///x@y", false},
        {"", false},
    };
    std::vector<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Address);
        const size_t before = opened.size();
        EXPECT_EQ(ui::ShellOpenAddress(QString::fromUtf8(c.Address)), c.Allowed);
        EXPECT_EQ(opened.size(), before + (c.Allowed ? 1 : 0));
    }
    EXPECT_EQ(opened.front().toString(), QStringLiteral("http://www.example.ir/news/1.html"));
}

TEST(Shell, DocumentsOpenByTheirExtensionButNeverAProgram) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    auto make = [&](const char* name, const QByteArray& content) {
        const QString path = dir.path() + u'/' + QString::fromUtf8(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    };
    const QString pdf = make("12.pdf", "%PDF-1.4\n");
    const QString upper = make("نامه.DOCX", "PK\x03\x04");
    const QString script = make("run.sh", "#!/bin/sh\n");
    const QString elfNamedPdf = make("evil.pdf", QByteArray("\x7f" "ELF\x02\x01", 6));
    const QString scriptNamedTxt = make("evil.txt", "#!/bin/sh\nrm -rf ~\n");
    const QString desktop = make("x.desktop", "[Desktop Entry]\n");
    const QString noExtension = make("README", "text");
    const QString linkToProgram = dir.path() + QStringLiteral("/link.pdf");
    ASSERT_TRUE(QFile::link(QStringLiteral("/bin/sh"), linkToProgram));

    std::vector<QUrl> opened;
    ui::ScopedShellLauncher launcher([&](const QUrl& u) {
        opened.push_back(u);
        return true;
    });
    EXPECT_TRUE(ui::ShellOpenDocument(pdf));
    EXPECT_TRUE(ui::ShellOpenDocument(upper));
    for (const QString& refused : {script, elfNamedPdf, scriptNamedTxt, desktop, noExtension, linkToProgram,
                                   dir.path() + QStringLiteral("/missing.pdf"), dir.path(),
                                   QStringLiteral("/bin/sh"), QString()}) {
        SCOPED_TRACE(refused.toStdString());
        EXPECT_FALSE(ui::ShellOpenDocument(refused));
    }
    ASSERT_EQ(opened.size(), 2u);
    EXPECT_TRUE(opened[0].isLocalFile());
    EXPECT_EQ(opened[0].toLocalFile(), pdf);
}

}  // namespace
