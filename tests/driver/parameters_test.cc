// The parameter file: keywords, sections, the file lists and bad input.
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "messages.h"
#include "driver_test_support.h"
#include "parameters.h"
#include "run_driver.h"
#include "run_state.h"
#include "test_support.h"

using namespace std::string_literals;

class ParameterFile : public DriverTest {
 protected:
  /// Reads `text` as a parameter file; the output goes to output_.
  int32_t read(const std::string& text) { return readPath(writeFile(dir_ + "/run.parms", text)); }
  /// Reads the parameter file at `path`; the output goes to output_.
  int32_t readPath(const std::string& path) {
    startCapture();
    int32_t status = processParmFile(path.c_str(), fileLists.files.get());
    output_ = stopCapture();
    return status;
  }
};

// ---------------------------------------------------------------------------
// String keys: stored, cut to the field with 9385, given twice with 9388.

struct StringKey {
  const char* key;
  const char* label;
  const char* displayKey;
  size_t room;  ///< longest value stored unchanged
  std::function<const char*()> field;
};

const StringKey kStringKeys[] = {
    {"QEL_DB", "Database name", "QEL_DB", 127, [] { return parms.dbName; }},
    {"DB_USER", "Database user", "DB_User", 63, [] { return parms.dbUser; }},
    {"DB_PW", "Database password", "DB_PW", 63, [] { return parms.dbPassword; }},
    {"MESSAGESET", "Message set name", "MessageSet", 63, [] { return parms.msgSetName; }},
    {"MSGSETFILENAME", "Message set file name", "MsgSetFileName", 255, [] { return parms.msgSetFileName; }},
    {"MESSAGENAME", "Message name", "MessageName", 255, [] { return parms.messageName; }},
    {"XSIPREFIX", "xsi namespace prefix", "xsiPrefix", 31, [] { return parms.xsiPrefix; }},
    {"SCHEMALOC", "schema location", "schemaLoc", 255, [] { return parms.schemaLoc; }},
    {"NONAMESPACELOC", "no namespace schema location", "noNamespaceLoc", 255,
     [] { return parms.noNamespaceLoc; }},
    {"XMLTABNAME", "XML tab name", "XmlTabName", 127, [] { return parms.xmlTabName; }},
    {"ROOTELEMENT", "Root element name", "RootElement", 255, [] { return parms.rootElement; }},
    {"MSGPREFIX", "Message prefix", "MsgPrefix", 15, [] { return parms.msgPrefix; }},
    {"MSGSUFFIX", "Message suffix", "MsgSuffix", 15, [] { return parms.msgSuffix; }},
    {"ELEMPREFIX", "Element prefix", "ElemPrefix", 15, [] { return parms.elemPrefix; }},
    {"ELEMSUFFIX", "Element suffix", "ElemSuffix", 15, [] { return parms.elemSuffix; }},
    {"TYPEPREFIX", "Type prefix", "TypePrefix", 15, [] { return parms.typePrefix; }},
    {"TYPESUFFIX", "Type suffix", "TypeSuffix", 15, [] { return parms.typeSuffix; }},
    {"VALUEPREFIX", "Value prefix", "ValuePrefix", 15, [] { return parms.valuePrefix; }},
    {"VALUESUFFIX", "Value suffix", "ValueSuffix", 15, [] { return parms.valueSuffix; }},
};

// Every string key stores a value that fills its field; given twice it
// warns and keeps the second value; an overlong value is cut and stops.
TEST_F(ParameterFile, EveryStringKeyStoresWarnsWhenGivenTwiceAndCutsOverlongValues) {
  for (const StringKey& k : kStringKeys) {
    SCOPED_TRACE(k.key);
    resetProcessState();
    std::string value = "V" + std::string(k.room - 1, 'x');
    EXPECT_EQ(read(std::string(k.key) + "=" + value + "\n"), 0);
    EXPECT_EQ(std::string(k.field()), value);
    EXPECT_EQ(run.errSw, 0);

    resetProcessState();
    EXPECT_EQ(read(std::string(k.key) + "=First\n" + k.key + "=Second\n"), 0);
    // A password's new value is not shown.
    std::string second = std::string(k.key) == "DB_PW" ? "****" : "Second";
    EXPECT_TRUE(saw(shown(9388, {k.label, k.displayKey, second}))) << output_;
    EXPECT_STREQ(k.field(), "Second");
    EXPECT_EQ(run.errSw, 0) << "9388 is a warning";

    resetProcessState();
    value = "V" + std::string(k.room, 'y');
    EXPECT_EQ(read(std::string(k.key) + "=" + value + "\nROOTELEMENT2=never\n"), -35);
    EXPECT_TRUE(saw(shown(9385, {k.label}))) << output_;
    EXPECT_EQ(std::string(k.field()), value.substr(0, k.room));
    EXPECT_EQ(run.errSw, 1);
    EXPECT_FALSE(saw("KOVA9391")) << "reading must stop at the failing line";
  }
}

/// What was stored for `key`: a string key's field, another key's value, or
/// FILELIST for the length of the first schema file.
std::string storedValue(const std::string& key) {
  for (const StringKey& k : kStringKeys)
    if (key == k.key) return k.field();
  if (key == "SCHEMA") return parms.dbSchema;
  if (key == "FILEPATH") return parms.filePath;
  if (key == "PARSER") return std::to_string(parms.parser);
  if (key == "DEFNAMESPACE") return nameAt(parms.defNameSpace);
  if (key == "FILELIST") return std::to_string(fileLists.files->length);
  ADD_FAILURE() << "no field for " << key;
  return "";
}

// Parameter files, each read afresh: the status, the error switch, a text
// printed, and the values stored.
TEST_F(ParameterFile, EachFileReadsAsExpected) {
  const std::string path = dir_ + "/run.parms", full(63, 's');
  writeFile(dir_ + "/xsd/empty.xsd", "");
  const struct {
    std::string text;
    int32_t status;
    int errSw;
    std::string printed;  ///< "" when nothing in particular
    std::string stored;   ///< KEY=value as on a line of the file, | between them
  } cases[] = {
      // clang-format off
      // Keys ignore case, blanks around values go, quotes keep inner blanks.
      {"messageset = \"my set\" ignored\n  RootElement=\t'a b'\nxmltabname = T1  \n",
       0, 0, "", "MESSAGESET=my set|ROOTELEMENT=a b|XMLTABNAME=T1"},
      // A missing closing quote sets the error switch, but reading goes on.
      {"MESSAGESET=\"open set\nROOTELEMENT=Order\n",
       0, 1, "***** missing trailing quote for value \"open set\n",
       "MESSAGESET=open set|ROOTELEMENT=Order"},
      // Prefixes and suffixes begin with a letter or an underscore.
      {"ELEMSUFFIX=_x\nTYPEPREFIX=Ab\n", 0, 0, "", "ELEMSUFFIX=_x|TYPEPREFIX=Ab"},
      {"MSGPREFIX=9a\n", -37, 1, shown(9387, {"9a", "MsgPrefix"}), ""},
      // The schema name gets a trailing point once.
      {"SCHEMA=ABC\n", 0, 0, "", "SCHEMA=ABC."},
      {"SCHEMA=ABC.\n", 0, 0, "", "SCHEMA=ABC."},
      {"SCHEMA=" + full + "\n", 0, 0, "", "SCHEMA=" + full + "."},
      {"SCHEMA=" + full + "t\n", -35, 1, shown(9385, {"Database schema name"}), ""},
      // The file path gets a trailing slash unless it ends with a separator.
      {"FILEPATH=schemas\n", 0, 0, "", "FILEPATH=schemas/"},
      {"FILEPATH=schemas/\n", 0, 0, "", "FILEPATH=schemas/"},
      {"FILEPATH=C:\\dir\\\n", 0, 0, "", "FILEPATH=C:\\dir\\"},
      // The parser is x or m.
      {"PARSER=xerces\n", 0, 0, "", "PARSER=1"},
      {"PARSER=msxml\n", 0, 0, "", "PARSER=0"},
      {"PARSER=other\n", -40, 1, shown(9390, {"other"}), ""},
      // An unknown key, also one of binary bytes, stops the reading.
      {"COLOUR=blue\nMESSAGESET=never\n", -41, 1, shown(9391, {"COLOUR", "blue"}), "MESSAGESET="},
      {"\x01\x7f\xff\xfe=\x80\x81\n", -41, 1, "KOVA9391E", ""},
      // Comments, blank lines and unknown headings are passed over.
      {"; one\n# two\n* three\n\n   \n[SOMETHING]\nplain words\n# " + std::string(5000, '=') +
       "\nMESSAGESET=S\r\n", 0, 0, "", "MESSAGESET=S"},
      // The default namespace is a name of the name table.
      {"DEFNAMESPACE=urn:example:po\n", 0, 0, "", "DEFNAMESPACE=urn:example:po"},
      // The xsi prefix has a default only when a location is given.
      {"MESSAGESET=S\n", 0, 0, "", "XSIPREFIX="},
      {"NONAMESPACELOC=po.xsd\n", 0, 0, "", "XSIPREFIX=xsi"},
      {"SCHEMALOC=urn:x po.xsd\nXSIPREFIX=inst\n", 0, 0, "", "XSIPREFIX=inst"},
      // Within a section a keyword is a line of the section.
      {"[FILELIST]\nMESSAGESET=S\n", -43, 1, "", "MESSAGESET="},
      {"[FILELIST]\n[HEADER]\nMESSAGESET=S\n", 0, 0, "", "MESSAGESET=S"},
      // Only empty schema files leave the first entry empty.
      {"[FILELIST]\n" + dir_ + "/xsd/empty.xsd\n", 0, 0, "", "FILELIST=0"},
      // A missing schema file, or a folder, stops with its qualified name.
      {"FILEPATH=" + dir_ + "\n[FILELIST]\nnothere.xsd\n[HEADER]\nMESSAGESET=never\n",
       -43, 1, shown(9393, {dir_ + "/nothere.xsd", "open failed"}), "MESSAGESET="},
      {"[FILELIST]\n" + dir_ + "\n", -43, 1, shown(9393, {dir_, "open failed"}), ""},
      // An overlong schema file name is refused, not cut.
      {"FILEPATH=" + dir_ + "/" + std::string(40, 'd') + "\n[FILELIST]\n" + std::string(500, 'n') +
       "\n", -35, 1, "KOVA9385E", "FILELIST=0"},
      // NUL bytes make the file unreadable from where they are.
      {"MESSAGESET=S\nROOTELEMENT=A\0B\n"s,
       -43, 1, shown(9393, {path, "read failed"}), "MESSAGESET=S|ROOTELEMENT="},
      // A line holds at most 510 characters; then the value is too long.
      {"MESSAGESET=S\nFILEPATH=" + std::string(600, 'v') + "\nROOTELEMENT=never\n",
       -35, 1, shown(9385, {"line 2 of " + path}), "ROOTELEMENT=|FILEPATH="},
      {"MESSAGENAME=" + std::string(510 - 12, 'm') + "\n", -35, 1, shown(9385, {"Message name"}), ""},
      // clang-format on
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 80));
    resetProcessState();
    EXPECT_EQ(read(c.text), c.status);
    EXPECT_EQ(run.errSw, c.errSw);
    EXPECT_TRUE(saw(c.printed)) << output_;
    std::istringstream stored(c.stored);
    for (std::string entry; std::getline(stored, entry, '|');) {
      size_t eq = entry.find('=');
      EXPECT_EQ(storedValue(entry.substr(0, eq)), entry.substr(eq + 1)) << entry;
    }
  }
}

TEST_F(ParameterFile, FilePathOf511CharactersStillGetsItsSlash) {
  // A line holds at most 510 characters, so the longest value that a line
  // can carry is tested through evaluateParm directly.
  std::string full(511, 'p');
  startCapture();
  EXPECT_EQ(evaluateParm("FILEPATH", full.c_str()), 0);
  EXPECT_EQ(std::string(parms.filePath), full + "/");
  EXPECT_EQ(evaluateParm("FILEPATH", (full + "q").c_str()), -35);
  output_ = stopCapture();
  EXPECT_TRUE(saw(shown(9385, {"File Path"})));
  EXPECT_EQ(std::strlen(parms.filePath), 512u);
}

struct SwitchKey {
  const char* key;
  const char* label;
  int32_t RunParameters::*field;
};

const SwitchKey kSwitchKeys[] = {
    {"VERBOSE", "verbose", &RunParameters::verbose},
    {"RESETMSGSET", "resetMsgSet", &RunParameters::resetMsgSet},
    {"SHOWSCHEMA", "showSchema", &RunParameters::showSchema},
    {"REPORTONLY", "reportOnly", &RunParameters::reportOnly},
    {"STRINGONLY", "StringOnly", &RunParameters::StringOnly},
    {"DATESTRINGONLY", "DateStringOnly", &RunParameters::DateStringOnly},
    {"INCLTIMEFRAC", "InclTimeFrac", &RunParameters::InclTimeFrac},
};

TEST_F(ParameterFile, SwitchKeysTakeTheFirstCharacterOnlyAndRefuseOtherValues) {
  const struct {
    const char* value;
    int32_t expected;  ///< -1: refused
  } values[] = {{"Y", 1}, {"yes", 1}, {"1", 1}, {"N", 0}, {"no", 0}, {"0", 0}, {"true", -1}};
  for (const SwitchKey& k : kSwitchKeys) {
    for (const auto& v : values) {
      SCOPED_TRACE(std::string(k.key) + "=" + v.value);
      resetProcessState();
      if (v.expected < 0) {
        EXPECT_EQ(read(std::string(k.key) + "=" + v.value + "\n"), -39);
        EXPECT_TRUE(saw(shown(9389, {k.label, v.value}))) << output_;
        EXPECT_EQ(run.errSw, 1);
        continue;
      }
      parms.*(k.field) = 1 - v.expected;
      EXPECT_EQ(read(std::string(k.key) + "=" + v.value + "\n"), 0);
      EXPECT_EQ(parms.*(k.field), v.expected);
    }
  }
}

TEST_F(ParameterFile, TraceSwitchesAtOnceForTheRestOfTheFile) {
  EXPECT_EQ(read("MESSAGESET=A\nTRACE=Y\nROOTELEMENT=B\nTRACE=n\nXMLTABNAME=C\n"), 0);
  EXPECT_FALSE(saw("==> evaluateParm key=MESSAGESET"));  // nothing while tracing is off
  EXPECT_TRUE(saw("==> evaluateParm key=ROOTELEMENT value=B"));
  EXPECT_FALSE(saw("==> evaluateParm key=XMLTABNAME"));
  EXPECT_FALSE(tracing());
  EXPECT_EQ(read("TRACE=maybe\n"), -39);
  EXPECT_TRUE(saw(shown(9389, {"trace", "maybe"})));
}

TEST_F(ParameterFile, MaxKeysTakeTheLeadingNumberRaisedToTheirMinimum) {
  struct MaxKey {
    const char* key;
    int32_t RunParameters::*field;
    int32_t minimum;
  };
  const MaxKey keys[] = {{"MAXELEMENT", &RunParameters::maxElement, 4096},
                         {"MAXATTRIBUTE", &RunParameters::maxAttribute, 512},
                         {"MAXVALUE", &RunParameters::maxValue, 1024},
                         {"MAXTYPE", &RunParameters::maxType, 1024},
                         {"MAXXML", &RunParameters::maxXml, 512}};
  for (const MaxKey& k : keys) {
    const struct {
      std::string value;
      int32_t expected;
    } values[] = {{"10", k.minimum},
                  {"100000", 100000},
                  {"+7000abc", 7000},
                  {"letters", k.minimum},
                  {"-9000", k.minimum},
                  {"99999999999999999999999", INT32_MAX},
                  {"-99999999999999999999999", k.minimum}};
    for (const auto& v : values) {
      SCOPED_TRACE(std::string(k.key) + "=" + v.value);
      resetProcessState();
      EXPECT_EQ(read(std::string(k.key) + "=" + v.value + "\n"), 0);
      EXPECT_EQ(parms.*(k.field), v.expected);
      EXPECT_EQ(run.errSw, 0);
    }
  }
}

TEST_F(ParameterFile, EmptyValueWarnsAndHasNoEffect) {
  parms.maxXml = 777;
  EXPECT_EQ(read("MAXXML=\nmessageset=   \n"), 0);
  EXPECT_TRUE(saw(shown(9392, {"MAXXML"})));
  EXPECT_TRUE(saw(shown(9392, {"MESSAGESET"})));
  EXPECT_EQ(parms.maxXml, 777);
  EXPECT_EQ(run.errSw, 0);
}

// ---------------------------------------------------------------------------
// Sections

TEST_F(ParameterFile, FileListSkipsEmptyFilesAndQualifiesWithFilePath) {
  writeFile(dir_ + "/xsd/empty.xsd", "");
  writeFile(dir_ + "/xsd/main.xsd", "<schema/>");
  writeFile(dir_ + "/xsd/second.xsd", "<schema></schema>");
  EXPECT_EQ(read("FILEPATH=" + dir_ + "/xsd\n[filelist]\nempty.xsd\nmain.xsd\n  second.xsd\n"), 0);
  EXPECT_TRUE(saw(shown(9384, {(dir_ + "/xsd/empty.xsd").c_str()}))) << output_;
  DataFileBlock* first = fileLists.files.get();
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(std::string(first->fileName), dir_ + "/xsd/main.xsd");
  EXPECT_EQ(first->length, 9);
  ASSERT_NE(first->next, nullptr);
  EXPECT_EQ(std::string(first->next->fileName), dir_ + "/xsd/second.xsd");
  EXPECT_EQ(first->next->length, 17);
  EXPECT_EQ(first->next->next, nullptr);
  EXPECT_EQ(run.errSw, 0);
}

TEST_F(ParameterFile, CommandLinePathReplacesFilePath) {
  writeFile(dir_ + "/cmd/main.xsd", "<schema/>");
  std::strcpy(parms.cmdFilePath, (dir_ + "/cmd/").c_str());
  parms.cmdFilePathGiven = 1;
  EXPECT_EQ(read("FILEPATH=/nowhere\n[FILELOCATION]\nurn:a a.xsd\n[FILELIST]\nmain.xsd\n"), 0);
  EXPECT_EQ(std::string(fileLists.files->fileName), dir_ + "/cmd/main.xsd");
  ASSERT_EQ(fileLists.fileLocs.size(), 1u);
  EXPECT_EQ(std::string(nameAt(fileLists.fileLocs[0].fileName)), dir_ + "/cmd/a.xsd");
}

TEST_F(ParameterFile, NamespacePrefixLinesTakeQuotedAndPlainTokens) {
  EXPECT_EQ(read("[NAMESPACEPREFIX]\n\"urn:example:po\"   po\n'urn:b b' bb extra\nurn:lonely\n"
                 "urn:example:po second\n"),
            0);
  ASSERT_EQ(fileLists.prefixes.size(), 4u);
  EXPECT_STREQ(nameAt(fileLists.prefixes[0].nameSpace), "urn:example:po");
  EXPECT_STREQ(nameAt(fileLists.prefixes[0].prefix), "po");
  EXPECT_STREQ(nameAt(fileLists.prefixes[1].nameSpace), "urn:b b");
  EXPECT_STREQ(nameAt(fileLists.prefixes[1].prefix), "bb");
  EXPECT_EQ(fileLists.prefixes[2].prefix, 0);
  // The first block of a namespace wins.
  EXPECT_STREQ(nameAt(findPrefixBlock(insertName("urn:example:po"))), "po");
  EXPECT_EQ(findPrefixBlock(insertName("urn:none")), 0);
}

TEST_F(ParameterFile, FileLocationLinesAreQualifiedWithFilePath) {
  EXPECT_EQ(read("FILEPATH=/schemas\n[FILELOCATION]\nurn:a \"common types.xsd\"\n"), 0);
  ASSERT_EQ(fileLists.fileLocs.size(), 1u);
  EXPECT_STREQ(nameAt(fileLists.fileLocs[0].nameSpace), "urn:a");
  EXPECT_STREQ(nameAt(fileLists.fileLocs[0].fileName), "/schemas/common types.xsd");
  EXPECT_EQ(fileLists.fileLocs[0].flags, 0);
  EXPECT_EQ(findFileLocBlock(insertName("urn:a")), 0);
}

// ---------------------------------------------------------------------------
// Bad parameter files

TEST_F(ParameterFile, FilesThatCannotBeOpenedStopWithTheirName) {
  // A socket exists but opening it as a file fails, for root as well.
  std::string socketPath = dir_ + "/socket.parms";
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  ASSERT_GE(fd, 0);
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  ASSERT_LT(socketPath.size(), sizeof(addr.sun_path));
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
  std::vector<std::string> paths = {dir_ + "/absent.parms", dir_, socketPath};
  if (geteuid() != 0) {  // root reads files whatever their mode
    paths.push_back(writeFile(dir_ + "/secret.parms", "MESSAGESET=S\n"));
    chmod(paths.back().c_str(), 0);
  }
  for (const std::string& path : paths) {
    resetProcessState();
    EXPECT_EQ(readPath(path), -43);
    EXPECT_TRUE(saw(shown(9393, {path.c_str(), "open failed"}))) << output_;
    EXPECT_EQ(run.errSw, 1);
  }
  close(fd);
}

// What may be printed of a parameter's value: never a password, whether
// given as DB_PW, under a mistyped key or inside a repository URL.
TEST(ShownParameterValue, PasswordsAreMasked) {
  struct Case {
    const char* key;
    const char* value;
    const char* shown;
  };
  const Case cases[] = {
      {"DB_PW", "s3cret", "****"},
      {"DB_PWD", "s3cret", "****"},
      {"PASSWORD", "s3cret", "****"},
      {"DB_USER", "kova", "kova"},
      {"QEL_DB", "repo/orders.kovadb", "repo/orders.kovadb"},
      {"QEL_DB", "postgresql://kova:s3cret@db.example.com:5432/models",
       "postgresql://kova:****@db.example.com:5432/models"},
      {"QEL_DB", "postgresql://kova@db/models?sslmode=require&password=s3cret&connect_timeout=5",
       "postgresql://kova@db/models?sslmode=require&password=****&connect_timeout=5"},
      {"QEL_DB", "postgresql:///models?password=s3cret", "postgresql:///models?password=****"},
      {"QEL_DB", "postgresql://db/models?user=a:b@c", "postgresql://db/models?user=a:b@c"},
  };
  for (const Case& c : cases) EXPECT_EQ(shownParmValue(c.key, c.value), c.shown) << c.value;
}
