// The short signal that tells the user an entry was refused.

const TONES = [
  { freq: 330, start: 0, length: 0.14 },
  { freq: 220, start: 0.16, length: 0.2 },
];
const PEAK = 0.12;
const RISE = 0.02;

let audio = null;

function soundOff() {
  try {
    return localStorage.getItem('qv_snd') === '0';
  } catch {
    return false;
  }
}

// Answers whether the signal was scheduled; a missing or failing audio device is not an error here.
// The call does not wait for the device: a context that the browser keeps suspended until the
// next user gesture plays the tones once it runs.
export function beep() {
  if (soundOff()) return false;
  try {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return false;
    audio = audio || new Context();
    if (audio.state === 'suspended') audio.resume().then(null, () => false);
    const t0 = audio.currentTime;
    for (const tone of TONES) {
      const osc = audio.createOscillator();
      const gain = audio.createGain();
      osc.type = 'square';
      osc.frequency.value = tone.freq;
      const at = t0 + tone.start;
      gain.gain.setValueAtTime(0, at);
      gain.gain.linearRampToValueAtTime(PEAK, at + RISE);
      gain.gain.exponentialRampToValueAtTime(0.0001, at + tone.length);
      osc.connect(gain).connect(audio.destination);
      osc.start(at);
      osc.stop(at + tone.length + 0.02);
    }
    return true;
  } catch {
    return false;
  }
}
