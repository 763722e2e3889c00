// The video DMA cores of the hardware design.
#include "xaxivdma.h"

XAxiVdma_Config XAxiVdma_ConfigTable[XAXIVDMA_DEVICE_COUNT] = {{
    /*DeviceId=*/0,
    /*BaseAddress=*/regmap::vdma::kPhysical,
    /*MaxFrameStoreNum=*/3,
    /*HasMm2S=*/1,
    /*HasMm2SDRE=*/0,
    /*Mm2SWordLen=*/64,
    /*Mm2SStreamWidth=*/16,
    /*Mm2SBufDepth=*/2048,
    /*HasS2Mm=*/1,
    /*HasS2MmDRE=*/0,
    /*S2MmWordLen=*/64,
    /*S2MmStreamWidth=*/16,
    /*S2MmBufDepth=*/2048,
    /*HasSG=*/0,
    /*AddrWidth=*/32,
}};
