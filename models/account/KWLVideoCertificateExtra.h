#pragma once
// What the video certificate asks for: an instruction, the texts to read with their times
// and colour, and the shortest and longest recording in seconds. Main queue.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "models/base/KWLBaseModel.h"

class KWLVideoTips;

class KWLVideoCertificateExtra : public KWLBaseModel {
 public:
  const KWLModelTable& modelTable() const override;

  KWL_PROPERTY(std::optional<std::string>, question, setQuestion)                        // "tips"
  KWL_PROPERTY(std::optional<std::string>, questionColorHexStr, setQuestionColorHexStr)  // "tips_color"
  KWL_PROPERTY(std::optional<double>, maxRecTimeDur, setMaxRecTimeDur)                   // "n_seconds_max"
  KWL_PROPERTY(std::optional<double>, minRecTimeDur, setMinRecTimeDur)                   // "n_seconds_min"
  // "tips_with_time_duration"; absent when the reply has none.
  KWL_PROPERTY(std::optional<std::vector<std::shared_ptr<KWLVideoTips>>>, tipsArray, setTipsArray)
};
