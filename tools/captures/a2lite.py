"""The A2-Lite capture network in PyTorch, computed as the plug-in computes
it, and its weights in the capture file's order.

Stream of 3 channels: u0 = inputWeights x. Layer L (kernel K, dilation D):
  z = convBias + causal dilated convolution of u_L + inputMix x
  a = max(z, 0.01 z)
  skip += a
  u_{L+1} = u_L + residualBias + residualWeights a     (not after the last)
Head: y = headScale (headBias + 16-tap convolution of the skip sums).
The plug-in subtracts the output for silence (settle), so the trainer does too."""
import torch
import torch.nn.functional as F

LAYERS = [(6, d) for d in (1, 3, 7, 17, 41, 101, 239)] * 2 + [(15, 1), (15, 13)] + \
    [(6, d) for d in (1, 3, 7, 17, 41, 101, 239)]
HEAD_TAPS = 16
CHANNELS = 3
WEIGHT_COUNT = 1871
# Input samples one output sample depends on.
RECEPTIVE_FIELD = sum(d * (k - 1) for k, d in LAYERS) + HEAD_TAPS


class A2Lite(torch.nn.Module):
    def __init__(self, seed=0, input_gain=1.0):
        super().__init__()
        g = torch.Generator().manual_seed(seed)

        def param(*shape, scale):
            return torch.nn.Parameter(torch.randn(*shape, generator=g) * scale)

        # High-gain circuits start with a louder stream: Adam would take many
        # steps to grow the input weights that far.
        self.inputWeights = param(CHANNELS, scale=0.5 * input_gain)
        self.conv = torch.nn.ParameterList([param(CHANNELS, CHANNELS, k, scale=(1.0 / (3 * k)) ** 0.5)
                                            for k, _ in LAYERS])
        self.convBias = param(len(LAYERS), CHANNELS, scale=0.05)
        self.inputMix = param(len(LAYERS), CHANNELS, scale=0.1)
        self.residual = param(len(LAYERS), CHANNELS, CHANNELS, scale=0.3)  # [out][in]
        self.residualBias = param(len(LAYERS), CHANNELS, scale=0.01)
        self.headWeights = param(CHANNELS, HEAD_TAPS, scale=0.05)  # [in][tap]
        self.headBias = torch.nn.Parameter(torch.zeros(1))
        self.headScale = torch.nn.Parameter(torch.ones(1))

    def raw(self, x):
        """x: (batch, samples) -> (batch, samples - RECEPTIVE_FIELD + 1), no DC removal."""
        x = x.unsqueeze(1)
        u = self.inputWeights.view(1, CHANNELS, 1) * x
        skip = None
        for layer, (k, d) in enumerate(LAYERS):
            z = F.conv1d(u, self.conv[layer], self.convBias[layer], dilation=d)
            n = z.shape[-1]
            z = z + self.inputMix[layer].view(1, CHANNELS, 1) * x[..., -n:]
            a = F.leaky_relu(z, 0.01)
            skip = a if skip is None else skip[..., -n:] + a
            if layer + 1 < len(LAYERS):
                r = F.conv1d(a, self.residual[layer].unsqueeze(-1), self.residualBias[layer])
                u = u[..., -n:] + r
        head = F.conv1d(skip, self.headWeights.unsqueeze(0))
        return (self.headScale * (self.headBias + head)).squeeze(1)

    def settle(self):
        """The steady output for a silent input (the plug-in's dcOffset)."""
        v = torch.zeros(CHANNELS)
        s = torch.zeros(CHANNELS)
        for layer, (k, d) in enumerate(LAYERS):
            z = self.convBias[layer] + self.conv[layer].sum(-1) @ v
            a = F.leaky_relu(z, 0.01)
            s = s + a
            v = v + self.residualBias[layer] + self.residual[layer] @ a
        return self.headScale * (self.headBias + (self.headWeights.sum(-1) * s).sum())

    def forward(self, x):
        return self.raw(x) - self.settle()

    def file_order(self):
        """The 1,871 weights in the capture file's order."""
        values = [self.inputWeights]
        for layer in range(len(LAYERS)):
            residual = self.residual[layer] if layer + 1 < len(LAYERS) else torch.zeros(CHANNELS, CHANNELS)
            bias = self.residualBias[layer] if layer + 1 < len(LAYERS) else torch.zeros(CHANNELS)
            values += [self.conv[layer].reshape(-1), self.convBias[layer], self.inputMix[layer],
                       residual.reshape(-1), bias]
        values += [self.headWeights.reshape(-1), self.headBias, self.headScale]
        flat = torch.cat([v.detach().reshape(-1) for v in values]).float()
        assert flat.numel() == WEIGHT_COUNT
        return flat.tolist()


def run_from_silence(model, x):
    """The model on x as the plug-in plays it from a settled start: the
    history before the first sample is silence."""
    with torch.no_grad():
        padded = torch.cat([torch.zeros(RECEPTIVE_FIELD - 1), torch.as_tensor(x, dtype=torch.float32)])
        return model(padded.unsqueeze(0)).squeeze(0)


def from_file_order(values):
    """An A2Lite holding 1,871 weights in the capture file's order."""
    model = A2Lite()
    v = iter(values)

    def take(n):
        return torch.tensor([next(v) for _ in range(n)], dtype=torch.float32)

    with torch.no_grad():
        model.inputWeights.copy_(take(3))
        for layer, (k, _) in enumerate(LAYERS):
            model.conv[layer].copy_(take(9 * k).view(3, 3, k))
            model.convBias[layer].copy_(take(3))
            model.inputMix[layer].copy_(take(3))
            model.residual[layer].copy_(take(9).view(3, 3))
            model.residualBias[layer].copy_(take(3))
        model.headWeights.copy_(take(48).view(3, 16))
        model.headBias.copy_(take(1))
        model.headScale.copy_(take(1))
    return model


def read_weights(path):
    """Numbers one per line, "#" comments."""
    values = []
    with open(path) as f:
        for line in f:
            line = line.split("#")[0].strip()
            if line:
                values.append(float(line))
    return values
