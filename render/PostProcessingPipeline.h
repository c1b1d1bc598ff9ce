#pragma once

#include "engine/services/RenderServices.h"

// The post-processing passes; none run yet.
class PostProcessingPipeline : public PostProcessingPipelineService {
public:
    void Initialize() override { }
    void ReleaseDeviceObjects() override { }
    void ReleaseTargets() override { }
};
