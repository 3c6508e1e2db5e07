// The signal feed's face inside the visualisations: the frame source, the page's
// spectrum and the native reader.

export { FFT_FAB, N_BINS, N_FFT, type Spectre } from './commun/fft.ts';
export { N_TRAME } from './commun/signal.ts';
export { FFT, horlogeTrame, NAT, natFetch, natPull, pull, srate, surPremierSignal, type TrameSource } from './flux.ts';
