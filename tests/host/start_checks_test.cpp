// What velmo-host refuses before it starts the program, with a message that names the thing
// and what to do: areas that cannot be served, and no terminal for velmo; and that it starts
// and serves a whole run under a small stack limit.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "host/demo_tree.h"
#include "host/options.h"
#include "host/wire.h"
#include "tests/common/pty_session_fixture.h"
#include "tests/host/host_runner.h"

namespace {

using hosttest::byte;
using hosttest::framed;
using hosttest::HostRun;
using hosttest::HostStart;
using hosttest::readFile;
using hosttest::Scratch;
using hosttest::Script;
using hosttest::writeFile;

TEST(StartChecks, AreasThatCannotBeServedAreRefusedBeforeTheProgramStarts) {
  const struct {
    const char* what;
    const char* areaList;  // the --areas file; nullptr: only --area options
    std::vector<std::string> args;
    std::vector<std::string> says;
  } cases[] = {
      {"a directory that does not exist",
       "FILES1 files1\nMISSING gone/away\n",
       {},
       {"area MISSING: its directory ", "/gone/away/ does not exist; create it, or",
        "correct the area list"}},
      {"a directory that is a file",
       nullptr,
       {"--area", "PLAIN=plain.txt"},
       {"area PLAIN: its directory ", "/plain.txt/ is not a directory"}},
      {"a link to a directory that is gone",
       nullptr,
       {"--area", "LINKED=linked"},
       {"area LINKED: its directory ", "/linked/ does not exist"}},
      {"an empty list", "", {}, {"there are no areas to serve: give them with --areas FILE"}},
      {"a list of comments only",
       "# nothing here\n\n   # nor here\n",
       {},
       {"there are no areas to serve", "--allow-no-areas, for a parent that serves none"}},
      {"no area given at all", nullptr, {}, {"there are no areas to serve"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Scratch dir;
    ASSERT_EQ(::mkdir((dir / "files1").c_str(), 0755), 0);
    writeFile(dir / "plain.txt", "not a folder");
    ASSERT_EQ(::symlink((dir / "gone").c_str(), (dir / "linked").c_str()), 0);
    std::vector<std::string> args = c.args;
    if (c.areaList != nullptr) {
      writeFile(dir / "areas.txt", c.areaList);
      args.insert(args.end(), {"--areas", dir / "areas.txt"});
    }
    HostStart how;
    how.allowNoAreas = false;
    const HostRun run = hosttest::collectHost(dir, hosttest::startHost(dir, args, Script(), how));
    EXPECT_EQ(run.exitCode, host::EXIT_HOST_SETUP) << run.err;
    for (const std::string& part : c.says) {
      EXPECT_NE(run.said.find(part), std::string::npos) << part << "\n" << run.err;
    }
    EXPECT_EQ(hosttest::linesWiderThan(run.err, 80), std::vector<std::string>{});
    EXPECT_EQ(run.info, "") << "the program was started";
  }
}

TEST(StartChecks, AllowNoAreasServesAnEmptyList) {
  Scratch dir;
  HostStart how;
  how.allowNoAreas = false;
  const HostRun run = hosttest::collectHost(
      dir,
      hosttest::startHost(dir, {"--allow-no-areas", "--quiet"},
                          Script().opening({}).send(byte(7)).send(byte(2)).close().exit(0), how));
  EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
  EXPECT_EQ(run.err, "");
}

// Started in a directory that has gone: the program is not started somewhere else instead.
TEST(StartChecks, AStartingDirectoryThatHasGoneIsNamed) {
  Scratch dir;
  HostStart how;
  how.startedInRemovedDirectory = true;
  const HostRun run = hosttest::collectHost(
      dir, hosttest::startHost(dir, {}, Script().opening({}).send(byte(7)).send(byte(2)), how));
  EXPECT_EQ(run.exitCode, host::EXIT_HOST_SETUP) << run.err;
  EXPECT_NE(run.said.find("the directory velmo-host was started in cannot be found"),
            std::string::npos)
      << run.err;
  EXPECT_EQ(run.info, "") << "the program was started";
}

// Without a controlling terminal (ssh without -t, cron) velmo cannot show its dialog: it is
// not started, and the operator reads what to do. A program given after "--" may need no
// terminal and is started as it is.
TEST(StartChecks, WithoutATerminalVelmoIsNotStartedButAnotherProgramIs) {
  {
    Scratch dir;
    ASSERT_EQ(::mkdir((dir / "files1").c_str(), 0755), 0);
    HostStart how;
    how.withoutTerminal = true;
    how.defaultProgram = true;
    const HostRun run = hosttest::collectHost(
        dir, hosttest::startHost(
                 dir, {"--area", "FILES1=" + dir / "files1", "--transcript", dir / "t.txt"},
                 Script(), how));
    EXPECT_EQ(run.exitCode, host::EXIT_TERMINAL) << run.err;
    EXPECT_EQ(run.err,
              "velmo-host: velmo needs a terminal: run it with ssh -t, or in a terminal\n");
    EXPECT_EQ(readFile(dir / "t.txt").find("-- started"), std::string::npos) << "velmo was started";
  }
  {
    Scratch dir;
    HostStart how;
    how.withoutTerminal = true;
    const HostRun run = hosttest::collectHost(
        dir,
        hosttest::startHost(dir, {"--quiet"},
                            Script().opening({}).send(byte(7)).send(byte(2)).close().exit(0), how));
    EXPECT_EQ(run.exitCode, host::EXIT_NOTHING_HATCHED) << run.err;
    EXPECT_NE(run.info, "") << "the program after -- was not started";
  }
}

// A stack limit of 96 KiB (ulimit -s 96): velmo-host looks the terminal up, serves a whole
// run with an extraction and stores the request, on a terminal, without running out of stack.
TEST(StartChecks, AWholeRunOnATerminalNeedsNoMoreThanNinetySixKibOfStack) {
  Scratch dir;
  ASSERT_EQ(::mkdir((dir / "files1").c_str(), 0755), 0);
  const std::string filesDir = dir / "files1/";
  ASSERT_TRUE(host::writeZip(dir / "NEW.ZIP", {{"FILE_ID.DIZ", "from the archive"}}));
  hosttest::Request request;
  request.area = "files1";
  request.file = "NEW.ZIP";
  Script script;
  script.opening({"FILES1"})
      .send(byte(4) + framed("files1"))
      .recv(4 + filesDir.size() + 1)
      .hatchAndEnd(request);
  writeFile(dir / "script", script.text());
  e2e::PtyOptions o;
  o.argv = {"/bin/sh",
            "-c",
            "ulimit -s 96 && exec \"$@\"",
            "sh",
            VELMO_HOST_BIN,
            "--area",
            "FILES1=" + filesDir,
            "--out",
            dir / "out.jsonl",
            "--quiet",
            "--",
            VELMO_FAKE_CHILD,
            "{read}",
            "{write}"};
  o.env = {{"VELMO_FAKE_SCRIPT", dir / "script"},
           {"VELMO_FAKE_RECORD", dir / "received"},
           {"VELMO_FAKE_INFO", dir / "info"}};
  o.cwd = dir.path();
  e2e::PtySession pty;
  std::string error;
  ASSERT_TRUE(pty.start(o, error)) << error;
  const e2e::ExitStatus st = pty.waitExit(e2e::milliseconds(20000));
  EXPECT_EQ(st.signal, 0) << "velmo-host died of a signal";
  EXPECT_TRUE(st.exited);
  EXPECT_EQ(st.code, 0) << pty.screenText();
  EXPECT_EQ(readFile(dir / "File_Id.Diz"), "from the archive");
  EXPECT_EQ(readFile(dir / "out.jsonl"),
            "{\"area\":\"FILES1\",\"file\":\"" + dir / "NEW.ZIP" +
                "\",\"replaces\":\"\",\"shortDesc\":\"\",\"longDesc\":\"\",\"type\":\"copy\","
                "\"noloc\":false}\n");
}

}  // namespace
