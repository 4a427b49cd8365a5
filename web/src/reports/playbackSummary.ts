// The French summary of what plays, for the user's own reports. Never holds
// a stream address.
import type { StoreState } from '../store/store';

const known = (v: unknown) => v !== null && v !== undefined && v !== '';
const orUnknown = (v: unknown) => (known(v) ? String(v) : '?');
const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);

export function playbackSummary(state: Pick<StoreState, 'playing' | 'player' | 'refreshing' | 'epgStage'>, now = Date.now()): string {
  const lines: string[] = [];
  const { playing, player } = state;
  if (!playing || !player) {
    lines.push('en cours : rien');
  } else {
    const status = player.buffering ? 'en tampon' : player.paused ? 'en pause' : player.playing ? 'en lecture' : "à l'arrêt";
    const minutes = Math.round((now - playing.startedAt) / 60000);
    lines.push(`en cours : ${playing.kind}, ${status}, depuis ${minutes} min`);
    const fps = num(player.fps);
    const decoder = player.videoDecoder || player.hwdecCurrent || '?';
    lines.push(
      `vidéo : ${player.videoWidth}×${player.videoHeight}${fps !== null ? ` ${Math.round(fps * 100) / 100} i/s` : ''} ` +
        `${orUnknown(player.videoCodec)} · décodeur ${decoder}`,
    );
    lines.push(`audio : ${orUnknown(player.audioCodec)} · décodeur ${orUnknown(player.audioDecoder)} · sortie ${orUnknown(player.audioOutput)}`);
    lines.push(
      `images perdues : ${num(player.droppedFrames) ?? 0} · rebufferings : ${orUnknown(player.rebuffers)}` +
        ` · sous-alimentations audio : ${orUnknown(player.audioUnderruns)} · erreurs de chargement : ${orUnknown(player.loadErrors)}`,
    );
    const buffered = num(player.demuxerCacheDuration) ?? num(player.cacheSecs) ?? 0;
    const bandwidth = num(player.bandwidth);
    lines.push(
      `tampon : ${buffered.toFixed(1)} s` +
        (bandwidth !== null ? ` · débit estimé de la ligne : ${(bandwidth / 1_000_000).toFixed(1)} Mbit/s` : ''),
    );
  }
  const running = [...Object.values(state.refreshing), ...Object.values(state.epgStage)].filter(Boolean);
  lines.push(`import de liste ou de guide : ${running.length ? running.join(' ; ') : 'aucun'}`);
  return lines.join('\n');
}
