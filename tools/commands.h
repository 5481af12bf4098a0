// The commands of the quorvane tool. Each returns the process exit status:
// 0 on success, 1 when the operation failed, 2 for a usage error.
#pragma once

int CmdVersion(int argc, char** argv);
int CmdQuality(int argc, char** argv);
int CmdDemo(int argc, char** argv);
int CmdTemplate(int argc, char** argv);
int CmdInfo(int argc, char** argv);
int CmdCapture(int argc, char** argv);
int CmdExtract(int argc, char** argv);
int CmdDraw(int argc, char** argv);
int CmdMatch(int argc, char** argv);
int CmdEnroll(int argc, char** argv);
int CmdRidges(int argc, char** argv);
int CmdEval(int argc, char** argv);
int CmdGallery(int argc, char** argv);
int CmdIdentify(int argc, char** argv);
