#pragma once
// The readers of the twenty-five import types, as the import run calls them
// (one call form per family of formats). The run owns the pass byte, the run
// counter and the progress; the reader behind each call reaches the run's
// targets, addresses and save file through the ReaderServices it was given.
// Tests install their own ReaderCalls to stage rows without source files.
#include <cstdint>
#include <string>

namespace vm {

class ReaderServices;

class ReaderCalls {
 public:
  virtual ~ReaderCalls() = default;
  // Whole file in one call: WinCIM, DOSCIM, CSNav.
  virtual bool ReadCimFile(ReaderServices& s, uint32_t& counter) = 0;
  // Windowed with a scan pass: CompuServe 3.x.
  virtual bool ReadCs3File(ReaderServices& s, uint8_t& pass, uint32_t& counter,
                           double& progress) = 0;
  // Windowed with the target kind: GoldenCompass.
  virtual bool ConvGoldCompass(ReaderServices& s, uint8_t& pass, uint32_t& counter,
                               uint8_t kind, double& progress) = 0;
  // Windowed: the named reader of the type (ReadInetMailFile,
  // ReadPegasusFile, ReadEudoraFile, ReadNewsFile, ConvAgentVA).
  virtual bool windowed(int typeNumber, ReaderServices& s, uint8_t& pass, uint32_t& counter,
                        double& progress) = 0;
  // Text capture files read from the open LineFile.
  virtual bool ConvTapcis(ReaderServices& s, uint8_t& pass, uint32_t& counter,
                          uint8_t kind) = 0;
  virtual bool ReadNavSaveFile(ReaderServices& s, uint8_t& pass, uint32_t& counter,
                               uint8_t kind) = 0;
  // 0 not recognised, 1 forum messages, 2 mail (first lines of LineFile).
  virtual uint8_t SniffMsgFile(ReaderServices& s, const std::string& typeName) = 0;
  // One table record per call.
  virtual bool ConvCiscomm(ReaderServices& s, uint32_t& counter) = 0;
  virtual bool ConvNavCisDbf(ReaderServices& s, int32_t request, uint32_t& counter) = 0;
};

// The readers of lib/readers.
ReaderCalls& standardReaders();

}  // namespace vm
