#include "TestSupport.h"
#include "UnpackerFolder.h"

#include <gtest/gtest.h>
#include <windows.h>

namespace {

std::wstring ShortForm(const std::wstring& path)
{
    std::wstring buffer(32768, L'\0');
    const DWORD count = GetShortPathNameW(path.c_str(), &buffer[0], 32768);
    buffer.resize(count);
    return buffer;
}

// A folder of the test's own directly in the user's temporary folder, removed with what is in it.
class TempFolder {
public:
    explicit TempFolder(const std::wstring& name) : m_path(UserTempDirectory() + name)
    {
        MakeFolders(m_path);
    }
    ~TempFolder() { RemoveTree(m_path); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::wstring& Path() const { return m_path; }

private:
    std::wstring m_path;
};

} // namespace

// Names as the unpackers make them, and names a step off.
TEST(IsUnpackerFolderName, KnowsTheUnpackersFolders)
{
    const struct {
        const wchar_t* name;
        bool unpacker;
    } cases[] = {
        {L"Temp1_Varnelle-1.0.0.zip", true},
        {L"Temp12_Varnelle-1.0.0.ZIP", true},
        {L"temp3_穿越火线 称号工具.zip", true},
        {L"Rar$EXa1234.5678", true},
        {L"Rar$EXa9116.40467.rartemp", true},
        {L"Rar$DIa0.869", true},
        {L"RAR$DI00.579", true},
        {L"7zO4FB31F24", true},
        {L"7zE05433053", true},
        {L"7zS1A2B.tmp", true},
        {L"7zo42", true},
        {L"BNZ.6a153c8824bc5259", true},
        {L"bnz.617848FB268F884", true},
        {L"360zip$Temp", true},
        {L"HZ$D.816.1632", true},

        {L"Temp_Varnelle-1.0.0.zip", false},
        {L"Temp1Varnelle.zip", false},
        {L"Temp1_.zip", false},
        {L"Temp1_Varnelle-1.0.0.rar", false},
        {L"Temp1_Varnelle.zip.txt", false},
        {L"TempA_Varnelle.zip", false},
        {L"Temp", false},
        {L"Rar$", false},
        {L"Rar$EX", false},
        {L"RarEXa1234.5678", false},
        {L"7z", false},
        {L"7zO", false},
        {L"7zip", false},
        {L"7-Zip", false},
        {L"7zOxyz", false},
        {L"BNZ.", false},
        {L"BNZ.xyz", false},
        {L"Bandizip", false},
        {L"360zip", false},
        {L"HZ$D.", false},
        {L"HZ$D", false},
        {L"Varnelle-1.0.0", false},
        {L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name);
        EXPECT_EQ(IsUnpackerFolderName(c.name), c.unpacker);
    }
}

// Paths as a program reads its own folder and TEMP: any letter case, either separator, the
// "\\?\" forms, trailing separators; the folder must lie directly in TEMP.
TEST(RunsFromUnpackerFolder, TellsAnUnpackersFolderInTempFromAnyOther)
{
    const std::wstring temp = L"C:\\Users\\Player\\AppData\\Local\\Temp";
    const std::wstring deep = L"D:\\" + std::wstring(120, L'x') + L"\\" + std::wstring(120, L'y') + L"\\Temp";
    const struct {
        std::wstring program;
        std::wstring temp;
        bool inArchive;
    } cases[] = {
        {temp + L"\\Temp1_Varnelle-1.0.0.zip", temp, true},
        {temp + L"\\Temp1_Varnelle-1.0.0.zip\\Varnelle-1.0.0", temp, true},
        {temp + L"\\Temp1_Varnelle-1.0.0.zip\\", temp + L"\\", true},
        {L"c:\\users\\PLAYER\\appdata\\local\\TEMP\\temp2_varnelle.ZIP", temp, true},
        {L"\\\\?\\" + temp + L"\\Rar$EXa1234.5678", temp, true},
        {temp + L"\\7zO4FB31F24", L"\\\\?\\" + temp + L"\\", true},
        {L"C:/Users/Player/AppData/Local/Temp/BNZ.65ab1234/Varnelle", temp, true},
        {temp + L"\\\\360zip$Temp\\360$0", temp, true},
        {L"\\\\?\\UNC\\server\\share\\Temp\\HZ$D.816.1632", L"\\\\server\\share\\Temp", true},
        {L"\\\\?\\" + deep + L"\\Temp1_Varnelle-1.0.0.zip\\Varnelle", deep, true},

        {L"D:\\Downloads\\Temp1_Varnelle-1.0.0.zip", temp, false},
        {L"D:\\Downloads\\Temp1_Varnelle-1.0.0.zip\\Varnelle", temp, false},
        {temp, temp, false},
        {temp + L"\\", temp, false},
        {temp + L"\\Varnelle", temp, false},
        {temp + L"\\Varnelle\\Temp1_Varnelle-1.0.0.zip", temp, false},
        {temp + L"\\Temp_Varnelle-1.0.0.zip", temp, false},
        {L"C:\\Users\\Player\\AppData\\Local\\Temp2\\Temp1_Varnelle-1.0.0.zip", temp, false},
        {L"C:\\Users\\Player\\AppData\\Local\\Temp_Temp1_Varnelle-1.0.0.zip", temp, false},
        {L"C:\\Users\\Player\\AppData\\Local\\Temp1_Varnelle-1.0.0.zip", temp, false},
        {L"", temp, false},
        {temp + L"\\Temp1_Varnelle-1.0.0.zip", L"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.program << L" in " << c.temp);
        EXPECT_EQ(RunsFromUnpackerFolder(c.program, c.temp), c.inArchive);
    }
}

// Real folders in the user's own temporary folder, as Explorer and 7-Zip leave them.
TEST(RunsFromUnpackerFolder, FindsRealFoldersInTheUsersTemp)
{
    const std::wstring temp = UserTempDirectory();
    ASSERT_FALSE(temp.empty());
    ASSERT_EQ(temp.back(), L'\\');
    const std::wstring id = std::to_wstring(GetCurrentProcessId());
    const TempFolder explorer(L"Temp1_Varnelle-" + id + L".zip");
    const TempFolder sevenZip(L"7zO" + id);
    const TempFolder plain(L"Varnelle-" + id);
    const std::wstring inside = explorer.Path() + L"\\Varnelle-1.0.0";
    MakeFolders(inside);

    EXPECT_TRUE(RunsFromUnpackerFolder(explorer.Path(), temp));
    EXPECT_TRUE(RunsFromUnpackerFolder(inside, temp));
    EXPECT_TRUE(RunsFromUnpackerFolder(ShortForm(inside), temp));
    EXPECT_TRUE(RunsFromUnpackerFolder(sevenZip.Path(), temp));
    EXPECT_FALSE(RunsFromUnpackerFolder(plain.Path(), temp));
}

// TEMP is often read in its 8.3 form (C:\Users\PLAYER~1\...) while the program's own path is
// long, or the other way round: both are compared in their long forms.
TEST(RunsFromUnpackerFolder, ReadsShortNamesInTheirLongForm)
{
    ScratchFolder scratch;
    const std::wstring temp = scratch.Path() + L"\\Local Temp Of A Player";
    const std::wstring program = temp + L"\\Temp1_Varnelle-1.0.0.zip\\Varnelle 1.0.0";
    const std::wstring other = temp + L"\\Varnelle 1.0.0";
    MakeFolders(program);
    MakeFolders(other);
    const std::wstring shortTemp = ShortForm(temp);
    ASSERT_FALSE(shortTemp.empty());
    // Wine always makes 8.3 names; a Windows volume may be set to make none, and then the short
    // form is the long one.
    if (RunningUnderWine()) {
        EXPECT_NE(shortTemp, temp);
    }

    EXPECT_TRUE(RunsFromUnpackerFolder(program, shortTemp));
    EXPECT_TRUE(RunsFromUnpackerFolder(ShortForm(program), temp));
    EXPECT_TRUE(RunsFromUnpackerFolder(ShortForm(program), shortTemp + L"\\"));
    EXPECT_FALSE(RunsFromUnpackerFolder(other, shortTemp));
    EXPECT_FALSE(RunsFromUnpackerFolder(ShortForm(other), temp));
}
