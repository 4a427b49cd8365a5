// "Reprendre « {name} » où vous l'aviez arrêté ?": asked before a film
// plays when it was left between 30 seconds and 92 per cent.
import { translate, translateWith, useLanguage } from '../../i18n';

export const RESUME_MIN_SECS = 30;
export const RESUME_MAX_SHARE = 0.92;

export function resumeOffer(saved: [number, number] | null | undefined): number | null {
  if (!saved) return null;
  const [position, duration] = saved;
  if (!(position > RESUME_MIN_SECS)) return null;
  if (duration > 0 && position >= duration * RESUME_MAX_SHARE) return null;
  return position;
}

export function ResumeQuestion({ name, onAnswer }: { name: string; onAnswer: (resume: boolean) => void }) {
  useLanguage();
  return (
    <div className="remote-question" role="dialog" aria-modal="true" data-testid="resume-question">
      <div className="remote-question-box">
        <p>{translateWith("Reprendre « {name} » où vous l'aviez arrêté ?", { name })}</p>
        <div>
          <button type="button" className="remote-btn primary" autoFocus onClick={() => onAnswer(true)}>
            {translate('Oui')}
          </button>
          <button type="button" className="remote-btn" onClick={() => onAnswer(false)}>
            {translate('Non')}
          </button>
        </div>
      </div>
    </div>
  );
}
